// The text a CByteTextView shows: its source, and the stretches read from it.
#include "views/bytetextview.h"

#include <algorithm>

void CByteTextView::SetText(const std::string &bytes)
{
    m_own.Assign(bytes);
    SetSource(nullptr);
}

void CByteTextView::SetSource(const CTextSource *source)
{
    if (source && source != &m_own)
        m_own.Assign(std::string());
    m_src = source ? source : &m_own;
    m_knownSize = TextLength();
    m_knownEpoch = m_src->Epoch();
    ResetLayout();
    m_top = 0;
    m_selAnchor = m_caret = 0;
    m_goalCol = -1;
    UpdateScrollBar();
    viewport()->update();
}

void CByteTextView::ResetLayout()
{
    ++m_generation;
    m_blocks.clear();
    m_syncPoints.clear();
    m_maxTopSize = -1;
    for (Window &w : m_windows) {
        w.src = nullptr;
        w.bytes.clear();
    }
    m_lastWindow = nullptr;
}

std::string CByteTextView::Text() const
{
    std::string text;
    m_src->Read(0, TextLength(), text);
    return text;
}

qint64 CByteTextView::WindowEnd(qint64 p) const
{
    return std::min(TextLength(), p / kBlock * kBlock + kWindow);
}

// The text from p up to WindowEnd(p), read from the source once and kept for a while.
// The pointer stays valid until another stretch is read in its place.
const unsigned char *CByteTextView::Bytes(qint64 p) const
{
    const qint64 base = p / kBlock * kBlock;
    const uint64_t epoch = m_src->Epoch();
    Window *w = m_lastWindow;
    if (!w || w->base != base || w->src != m_src || w->epoch != epoch) {
        w = nullptr;
        for (Window &c : m_windows) {
            if (c.base == base && c.src == m_src && c.epoch == epoch) {
                w = &c;
                break;
            }
        }
        if (!w) {
            w = &*std::min_element(m_windows.begin(), m_windows.end(),
                                   [](const Window &a, const Window &b) { return a.lastUse < b.lastUse; });
            w->base = base;
            w->src = m_src;
            w->epoch = epoch;
            w->bytes.clear();
            // Never reallocated, so that pointers into it survive the tail's growth.
            w->bytes.reserve(size_t(kWindow));
        }
    }
    const qint64 have = base + qint64(w->bytes.size());
    const qint64 want = WindowEnd(p);
    if (have < want)
        m_src->Read(have, want - have, w->bytes);
    w->lastUse = ++m_useClock;
    m_lastWindow = w;
    return reinterpret_cast<const unsigned char *>(w->bytes.data()) + (p - base);
}

// The store may have changed since we last looked: growth is picked up lazily by the
// block caches, anything that shrank starts the layout afresh.
void CByteTextView::SyncSize()
{
    const qint64 size = TextLength();
    const uint64_t epoch = m_src->Epoch();
    if (size == m_knownSize && epoch == m_knownEpoch)
        return;
    const bool shrank = size < m_knownSize || epoch != m_knownEpoch;
    m_knownSize = size;
    m_knownEpoch = epoch;
    if (!shrank)
        return;
    ResetLayout();
    m_top = LineStartOf(std::min(m_top, size));
    m_selAnchor = Snap(std::min(m_selAnchor, size));
    m_caret = Snap(std::min(m_caret, size));
}
