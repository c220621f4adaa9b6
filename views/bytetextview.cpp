/*
 * Lays out CP932 text as wrapped screen lines addressed by byte offset, and scrolls over them
 * without laying out the whole text. Sync points cut the text into regions; LayoutLine finds a
 * region's line starts, BlockLines caches them and LineStartOf searches them, and caret, hit-test
 * and scroll steps build on that. The line functions expect a line start, because double-byte
 * characters can be paired reliably only forwards from a known boundary. m_top drives the scroll
 * bar, except while the user drags it. Appends go through a throttle that delays both the repaint
 * and the bar update.
 */
#include "views/bytetextview.h"

#include "platform/cp932.h"
#include "views/dialogunits.h"

#include <QFontMetricsF>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kCachedBlocks = 6;
// Text offsets are 64-bit but QScrollBar works in int, so larger texts are scaled down to this
// range.
constexpr int kScrollMax = 1 << 30;
constexpr int kPaintIntervalMs = 25;

bool IsTrail(unsigned char b) { return IsCp932TrailByte(b); }

} // namespace

CByteTextView::CByteTextView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFont(FixedPaneFont());
    // A bar that came and went would change the viewport width, and with it the column count and
    // all the wrapping.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    UpdateMetrics();
    QScrollBar *sb = verticalScrollBar();
    sb->setRange(0, 0);
    // Steps and page moves arrive as actions and are done in lines; dragging arrives only as a
    // value and is mapped back to an offset.
    connect(sb, &QScrollBar::actionTriggered, this, &CByteTextView::OnScrollAction);
    connect(sb, &QScrollBar::valueChanged, this, &CByteTextView::OnScrollValue);
    m_paintTimer.setSingleShot(true);
    connect(&m_paintTimer, &QTimer::timeout, this, &CByteTextView::FlushPaint);
}

void CByteTextView::RequestPaint()
{
    // Paints at once if the last paint is old enough, else arms the timer for the rest of the
    // interval: 10 ms after a paint it waits 15 ms more. An armed timer is left alone, so a steady
    // stream of appends cannot keep pushing the paint back.
    if (!m_throttlePaint || !m_sincePaint.isValid() || m_sincePaint.elapsed() >= kPaintIntervalMs)
        FlushPaint();
    else if (!m_paintTimer.isActive())
        m_paintTimer.start(int(kPaintIntervalMs - m_sincePaint.elapsed()));
}

void CByteTextView::FlushPaint()
{
    m_paintTimer.stop();
    // A bar update put off by ScrollBarChanged is caught up here, so the bar and the text change
    // together.
    if (m_scrollBarDirty)
        UpdateScrollBar();
    viewport()->update();
}

// While data pours in, the scroll bar follows at the paint rate.
void CByteTextView::ScrollBarChanged()
{
    if (m_throttlePaint)
        m_scrollBarDirty = true;
    else
        UpdateScrollBar();
}

CByteTextView::~CByteTextView() = default;

void CByteTextView::UpdateMetrics()
{
    const QFontMetricsF fm(font());
    // Layout counts in cells of this width, which suits a fixed-pitch font only. The lower bounds
    // here keep later divisions by the cell size away from zero.
    m_cellWidth = std::max<qreal>(1.0, fm.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max(1, int(std::ceil(fm.height())));
    m_ascent = int(std::ceil(fm.ascent()));
}

// ---- units and lines ----

CByteTextView::Unit CByteTextView::UnitAt(qint64 p, qint64 end) const
{
    // The bytes are read from one window, so the end is cut to what that window holds.
    end = std::min(end, WindowEnd(p));
    if (p >= end)
        return {1, 0, Unit::Break};
    return UnitIn(Bytes(p), p, p, end);
}

// d holds the text from base on, up to end at least.
CByteTextView::Unit CByteTextView::UnitIn(const unsigned char *d, qint64 base, qint64 p, qint64 end) const
{
    if (p >= end)
        return {1, 0, Unit::Break};
    d += p - base;
    const unsigned char b = d[0];
    // A CR whose LF lies at or past end counts as a break of its own. When the text later grows by
    // that LF, BlockLines lays the tail out again.
    if (b == '\r')
        return {p + 1 < end && d[1] == '\n' ? 2 : 1, 0, Unit::Break};
    if (b == '\n')
        return {1, 0, Unit::Break};
    if (b == ' ')
        return {1, 1, Unit::Space};
    if (b == '\t')
        return {1, 1, Unit::Tab};
    if (b < 0x20 || b == 0x7F)
        return {1, 1, Unit::Placeholder};
    // 0xA1 to 0xDF are the half-width katakana, single bytes one cell wide.
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF))
        return {1, 1, Unit::Normal};
    if (IsCp932LeadByte(b) && p + 1 < end && IsTrail(d[1]))
        return {2, 2, Unit::Normal};
    // A lead byte without a valid second byte before end takes one cell alone, so the walk still
    // advances.
    return {1, 1, Unit::Placeholder};
}

// One screen line from start: spaces may hang past the right edge, so a line breaks
// after its last space where it can and splits a run only when the run alone is wider.
CByteTextView::Line CByteTextView::LayoutLine(qint64 start, qint64 end) const
{
    end = std::min(end, WindowEnd(start));
    const int cols = Columns();
    Line l{start, end, end, false};
    int col = 0;
    qint64 p = start;
    qint64 lastSpace = -1;
    const unsigned char *const text = start < end ? Bytes(start) : nullptr;
    while (p < end) {
        const unsigned char b = text[p - start];
        if (b > 0x20 && b < 0x7F) { // most bytes of every rendering
            // With 10 columns, "hello world" reaches the d at offset 10 with col 10; lastSpace is
            // 6, so the line ends there and "world" moves down whole.
            if (col >= cols && col > 0) {
                l.contentEnd = l.next = lastSpace > start ? lastSpace : p;
                return l;
            }
            ++col;
            ++p;
            continue;
        }
        // No width check here: spaces past the edge stay on this line, so the next line begins
        // with the following word.
        if (b == ' ') {
            ++col;
            lastSpace = ++p;
            continue;
        }
        const Unit u = UnitIn(text, start, p, end);
        if (u.kind == Unit::Break) {
            l.contentEnd = p;
            l.next = p + u.len;
            l.hard = true;
            return l;
        }
        if (u.kind == Unit::Space) {
            ++col;
            lastSpace = ++p;
            continue;
        }
        const int cells = u.CellsAt(col);
        // The test for col > 0 lets a two-cell character stand on a line of its own when there is
        // only one column; without it the line would be empty and the layout would not advance.
        if (col > 0 && col + cells > cols) {
            l.contentEnd = l.next = lastSpace > start ? lastSpace : p;
            return l;
        }
        col += cells;
        p += u.len;
    }
    // The range ran out before a break or a wrap: the line ends at end, with hard false.
    return l;
}

qint64 CByteTextView::FollowingStart(const Line &line) const
{
    const qint64 size = TextLength();
    if (line.next < size)
        return line.next;
    // Text "a" CR LF has size 3: its first line leads to 3, the empty line there. That line starts
    // at size itself, so it yields -1 and loops over the lines end.
    if (line.hard && line.start != size)
        return size; // the empty line after a final line break
    return -1;
}

// ---- blocks ----

qint64 CByteTextView::SyncPoint(qint64 k) const
{
    if (k <= 0)
        return 0;
    // A settled point can be kept while text is appended, since it depends only on the scanned
    // bytes and the one after them.
    if (size_t(k) < m_syncPoints.size() && m_syncPoints[size_t(k)] != -2)
        return m_syncPoints[size_t(k)];
    const qint64 base = k * kBlock;
    const qint64 size = TextLength();
    // Being strictly larger also makes d[pos + 1] below readable when the CR is the last scanned
    // byte.
    if (size <= base + kSyncScan)
        return -1; // not settled while the block's head is still arriving
    const char *const d = reinterpret_cast<const char *>(Bytes(base)); // d[0] is byte base
    const char *lf = static_cast<const char *>(std::memchr(d, '\n', kSyncScan));
    const char *cr = static_cast<const char *>(std::memchr(d, '\r', kSyncScan));
    qint64 s = base;
    if (cr && (!lf || cr < lf)) {
        const qint64 pos = cr - d;
        s = base + (d[pos + 1] == '\n' ? pos + 2 : pos + 1);
    } else if (lf) {
        s = base + (lf - d) + 1;
    } else if (const char *sp = static_cast<const char *>(std::memchr(d, ' ', kSyncScan))) {
        s = base + (sp - d) + 1;
    } else {
        // No space either: after the first byte that cannot end a double-byte character,
        // so that the layout from here pairs the bytes as the text does.
        for (qint64 i = 0; i < kSyncScan; ++i) {
            // CP932 lead bytes also lie in the trail range, so a byte outside that range is a
            // whole character and the next byte starts a new one.
            if (!IsTrail(static_cast<unsigned char>(d[i]))) {
                s = base + i + 1;
                break;
            }
        }
    }
    if (m_syncPoints.size() <= size_t(k))
        m_syncPoints.resize(size_t(k) + 1, -2);
    m_syncPoints[size_t(k)] = s;
    return s;
}

qint64 CByteTextView::BlockOf(qint64 p) const
{
    // An offset in front of its block's sync point belongs to the region before. If block 1 starts
    // at 262144 and syncs at 262200, offset 262150 is in region 0. A point not yet settled (-1) is
    // passed over in the same way.
    qint64 k = p / kBlock;
    while (k > 0) {
        const qint64 s = SyncPoint(k);
        if (s >= 0 && p >= s)
            break;
        --k;
    }
    return k;
}

qint64 CByteTextView::RegionEnd(qint64 k) const
{
    const qint64 s = SyncPoint(k + 1);
    return s >= 0 ? s : TextLength();
}

void CByteTextView::FillBlock(Block &b, qint64 from) const
{
    const qint64 size = TextLength();
    qint64 p = from;
    for (;;) {
        const Line l = LayoutLine(p, b.end);
        // A start at b.end is the first one of the next region and is not stored here. The
        // exception is the empty line after a break that ends the text, which has no region of its
        // own.
        if (l.next >= b.end) {
            if (l.hard && l.next == size && p != size)
                b.starts.push_back(size);
            break;
        }
        b.starts.push_back(l.next);
        p = l.next;
    }
}

// The reference points into m_blocks, and a later call may erase or add entries, so use it before
// asking for another block.
const CByteTextView::Block &CByteTextView::BlockLines(qint64 k) const
{
    const qint64 end = RegionEnd(k);
    const int cols = Columns();
    for (Block &b : m_blocks) {
        if (b.index != k || b.cols != cols || b.generation != m_generation)
            continue;
        b.lastUse = ++m_useClock;
        if (b.end != end) {
            // The tail grew (or its end settled): line starts that may have looked at
            // the old end are laid out again, nothing before them.
            const qint64 keep = std::min(b.end, end) - 2;
            // If the text ends at 999 with a CR at 998, a line starts at 999; once an LF arrives
            // there, the line must start at 1000. Starts this close to the old end are therefore
            // dropped.
            while (b.starts.size() > 1 && b.starts.back() > keep)
                b.starts.pop_back();
            // One more start goes, since the line before it was also measured near the old end.
            // The first start stays, as the region begins there.
            if (b.starts.size() > 1)
                b.starts.pop_back();
            b.end = end;
            FillBlock(b, b.starts.back());
        }
        return b;
    }
    if (m_blocks.size() >= kCachedBlocks) {
        auto oldest = std::min_element(m_blocks.begin(), m_blocks.end(),
                                       [](const Block &a, const Block &b) { return a.lastUse < b.lastUse; });
        m_blocks.erase(oldest);
    }
    Block b;
    b.index = k;
    b.end = end;
    b.cols = cols;
    b.generation = m_generation;
    b.lastUse = ++m_useClock;
    // BlockOf yields only block 0 or a block with a settled sync point, so this is a real offset
    // and not -1.
    b.starts.push_back(SyncPoint(k));
    FillBlock(b, b.starts.back());
    m_blocks.push_back(std::move(b));
    return m_blocks.back();
}

qint64 CByteTextView::LineStartOf(qint64 p) const
{
    p = std::clamp<qint64>(p, 0, TextLength());
    const Block &b = BlockLines(BlockOf(p));
    // upper_bound finds the first start beyond p, so the entry before it is the line holding p; a
    // p equal to a start gives that same start.
    auto it = std::upper_bound(b.starts.begin(), b.starts.end(), p);
    return it == b.starts.begin() ? b.starts.front() : *(it - 1);
}

qint64 CByteTextView::NextLineStart(qint64 start) const
{
    return FollowingStart(LayoutLine(start, RegionEnd(BlockOf(start))));
}

qint64 CByteTextView::PrevLineStart(qint64 start) const
{
    return start <= 0 ? -1 : LineStartOf(start - 1);
}

// ---- offsets ----

qint64 CByteTextView::Snap(qint64 p) const
{
    p = std::clamp<qint64>(p, 0, TextLength());
    // Whether a byte is the second of a pair cannot be told from the byte alone, so the units are
    // walked from the line start. With CR LF at 10 and 11, p = 11 gives 10.
    qint64 q = LineStartOf(p);
    const qint64 end = RegionEnd(BlockOf(q));
    while (q < p) {
        const Unit u = UnitAt(q, end);
        if (q + u.len > p)
            return q;
        q += u.len;
    }
    return p;
}

qint64 CByteTextView::PrevBoundary(qint64 p) const
{
    if (p <= 0)
        return 0;
    qint64 q = LineStartOf(p);
    // At a line start the previous unit is on the line above, perhaps its break, so the walk
    // begins there.
    if (q == p)
        q = LineStartOf(p - 1);
    const qint64 end = RegionEnd(BlockOf(q));
    qint64 prev = q;
    while (q < p) {
        prev = q;
        q += UnitAt(q, end).len;
    }
    return prev;
}

qint64 CByteTextView::NextBoundary(qint64 p) const
{
    if (p >= TextLength())
        return TextLength();
    return p + UnitAt(p, RegionEnd(BlockOf(p))).len;
}

int CByteTextView::ColumnOf(qint64 lineStart, qint64 p) const
{
    const qint64 end = RegionEnd(BlockOf(lineStart));
    int col = 0;
    for (qint64 q = lineStart; q < p;) {
        const Unit u = UnitAt(q, end);
        // The running column must be passed on, because a tab's width depends on it: at column 6
        // it takes 2 cells, at column 8 it takes 8.
        col += u.CellsAt(col);
        q += u.len;
    }
    return col;
}

// The unit boundary nearest to col in the line; past a wrapped line's end, its last
// unit for key moves, the wrap point for the mouse.
qint64 CByteTextView::OffsetAtColumn(qint64 lineStart, double col) const
{
    const qint64 end = RegionEnd(BlockOf(lineStart));
    const Line l = LayoutLine(lineStart, end);
    const qint64 limit = l.hard ? l.contentEnd : l.next;
    double c = 0;
    for (qint64 q = lineStart; q < limit;) {
        const Unit u = UnitAt(q, end);
        const int cells = u.CellsAt(int(c));
        // The middle of a unit decides: for a two-cell character at column 4, 4.9 gives the offset
        // before it and 5.0 moves past it.
        if (col < c + cells / 2.0)
            return q;
        c += cells;
        q += u.len;
    }
    return limit;
}

qint64 CByteTextView::OffsetAt(const QPoint &pos) const
{
    const int row = std::max(0, (pos.y() - kTopMargin) / m_lineHeight);
    qint64 l = m_top;
    for (int i = 0; i < row; ++i) {
        const qint64 n = NextLineStart(l);
        if (n < 0)
            return TextLength();
        l = n;
    }
    return OffsetAtColumn(l, (pos.x() - kMargin) / m_cellWidth);
}

// ---- scrolling ----

int CByteTextView::Columns() const
{
    return std::max(1, int((viewport()->width() - 2 * kMargin) / m_cellWidth));
}

int CByteTextView::Rows() const
{
    return std::max(1, (viewport()->height() - kTopMargin) / m_lineHeight);
}

// The top at which the last line sits on the bottom row.
qint64 CByteTextView::MaxTop() const
{
    const qint64 size = TextLength();
    const int cols = Columns(), rows = Rows();
    // Finding the top takes a walk back over a screenful of lines, so it is kept until the size,
    // columns or rows change.
    if (m_maxTopSize == size && m_maxTopCols == cols && m_maxTopRows == rows)
        return m_maxTop;
    qint64 t = LineStartOf(size);
    for (int i = 1; i < rows; ++i) {
        const qint64 p = PrevLineStart(t);
        if (p < 0)
            break;
        t = p;
    }
    m_maxTopSize = size;
    m_maxTopCols = cols;
    m_maxTopRows = rows;
    m_maxTop = t;
    return t;
}

void CByteTextView::SetTop(qint64 top)
{
    // MaxTop is a line start too, so the clamp keeps m_top on one as long as the caller passes
    // one.
    m_top = std::clamp<qint64>(top, 0, MaxTop());
    ScrollBarChanged();
    RequestPaint();
}

void CByteTextView::ScrollLines(int n)
{
    qint64 t = m_top;
    const qint64 mt = MaxTop();
    for (; n > 0 && t < mt; --n) {
        const qint64 next = NextLineStart(t);
        if (next < 0)
            break;
        t = next;
    }
    for (; n < 0; ++n) {
        const qint64 prev = PrevLineStart(t);
        if (prev < 0)
            break;
        t = prev;
    }
    SetTop(t);
}

void CByteTextView::ScrollCaret()
{
    SyncSize();
    const qint64 line = LineStartOf(m_caret);
    if (line < m_top) {
        SetTop(line);
        return;
    }
    const int rows = Rows();
    qint64 t = m_top;
    for (int i = 0; i < rows && t >= 0; ++i) {
        if (t >= line) {
            // The caret's line is already on screen and the top stays, but the text may have
            // grown, so the bar's proportions are still renewed.
            ScrollBarChanged();
            return;
        }
        t = NextLineStart(t);
    }
    t = line;
    // The caret is below the screen: stepping back rows - 1 lines puts its line on the bottom row.
    for (int i = 1; i < rows; ++i) {
        const qint64 p = PrevLineStart(t);
        if (p < 0)
            break;
        t = p;
    }
    SetTop(t);
}

// The scroll bar maps byte offsets proportionally: its value is the top's share of the
// largest top, scaled into the int range.
void CByteTextView::UpdateScrollBar()
{
    QScrollBar *sb = verticalScrollBar();
    const qint64 mt = MaxTop();
    m_scrollBarDirty = false;
    // Setting the range and value emits valueChanged; this flag keeps OnScrollValue from turning
    // the rounded value back into a new top.
    m_settingScroll = true;
    if (mt <= 0) {
        sb->setRange(0, 0);
    } else {
        const int range = int(std::min<qint64>(mt, kScrollMax));
        const double screen = double(Rows()) * Columns();
        // The page is the screen's share of the whole: a largest top of 8000 with 25 rows of 80
        // columns gives 8000 * 2000 / 10000 = 1600, and a single step of 64.
        const int page = std::clamp(int(range * screen / (double(mt) + screen)), 1, range);
        sb->setRange(0, range);
        sb->setPageStep(page);
        sb->setSingleStep(std::max(1, page / Rows()));
        sb->setValue(int(std::llround(double(std::min(m_top, mt)) * range / double(mt))));
    }
    m_settingScroll = false;
}

void CByteTextView::OnScrollAction(int action)
{
    // One line less than the screen, so a line of the old page stays in view.
    const int page = std::max(1, Rows() - 1);
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: ScrollLines(1); break;
    case QAbstractSlider::SliderSingleStepSub: ScrollLines(-1); break;
    case QAbstractSlider::SliderPageStepAdd: ScrollLines(page); break;
    case QAbstractSlider::SliderPageStepSub: ScrollLines(-page); break;
    case QAbstractSlider::SliderToMinimum: SetTop(0); break;
    case QAbstractSlider::SliderToMaximum: SetTop(MaxTop()); break;
    default: return; // dragging arrives as value changes
    }
    QScrollBar *sb = verticalScrollBar();
    m_settingScroll = true;
    // Qt applies the slider position as the new value after this signal. Setting it back to the
    // value SetTop chose stops Qt from adding its own step.
    sb->setSliderPosition(sb->value());
    m_settingScroll = false;
}

void CByteTextView::OnScrollValue(int value)
{
    // While a bar update is pending, its range belongs to an older text size, and the value would
    // map to a wrong offset.
    if (m_settingScroll || m_scrollBarDirty)
        return;
    const qint64 mt = MaxTop();
    const int range = verticalScrollBar()->maximum();
    if (mt <= 0 || range <= 0)
        return;
    const qint64 target = value >= range ? mt : qint64(double(value) * double(mt) / range);
    // m_top is set directly and not through SetTop, which would move the bar from under the user's
    // drag to the value of the snapped line start.
    m_top = std::min(LineStartOf(target), mt);
    viewport()->update();
}

void CByteTextView::scrollContentsBy(int, int)
{
    // Scrolling is driven by OnScrollAction and OnScrollValue.
}

// ---- appends ----

void CByteTextView::TextAppended()
{
    SyncSize();
    m_selAnchor = m_caret = TextLength();
    m_goalCol = -1;
    // Set before ScrollCaret, so that the bar and paint requests it makes are throttled as well;
    // cleared again so that user scrolling responds at once.
    m_throttlePaint = true;
    ScrollCaret();
    RequestPaint();
    m_throttlePaint = false;
}

void CByteTextView::ReplaceSelAtEnd(const std::string &chunk)
{
    if (m_src == &m_own)
        m_own.Append(chunk);
    TextAppended();
}

std::vector<qint64> CByteTextView::VisibleLineStarts(int maxLines) const
{
    std::vector<qint64> starts;
    const int rows = maxLines < 0 ? Rows() : maxLines;
    for (qint64 l = m_top; l >= 0 && int(starts.size()) < rows; l = NextLineStart(l))
        starts.push_back(l);
    return starts;
}

QString CByteTextView::LinesText(qint64 maxBytes) const
{
    QString out;
    const qint64 limit = std::min(maxBytes, TextLength());
    for (qint64 l = 0; l >= 0 && l < limit;) {
        const Line line = LayoutLine(l, RegionEnd(BlockOf(l)));
        // The break's own bytes are left out, as a newline is added for hard and wrapped lines
        // alike. The last line is cut at limit.
        const qint64 to = std::min(line.hard ? line.contentEnd : line.next, limit);
        out += DecodeCp932(reinterpret_cast<const char *>(Bytes(l)), to - l);
        out += QLatin1Char('\n');
        l = FollowingStart(line);
    }
    return out;
}
