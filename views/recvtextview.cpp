#include "views/recvtextview.h"

#include "views/dialogunits.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int kScrollMax = 1 << 30;

} // namespace

CRecvTextView::CRecvTextView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFont(FixedPaneFont());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    UpdateMetrics();
    m_layout.SetSource(m_src);
    QScrollBar *sb = verticalScrollBar();
    sb->setRange(0, 0);
    connect(sb, &QScrollBar::actionTriggered, this, &CRecvTextView::OnScrollAction);
    connect(sb, &QScrollBar::valueChanged, this, &CRecvTextView::OnScrollValue);
}

CRecvTextView::~CRecvTextView() = default;

// ---- the text ----

void CRecvTextView::SetText(const std::string &bytes)
{
    m_own.Assign(bytes);
    SetSource(nullptr);
}

void CRecvTextView::SetSource(const CTextSource *source)
{
    if (source && source != &m_own)
        m_own.Assign(std::string());
    m_src = source ? source : &m_own;
    m_layout.SetSource(m_src);
    m_top = 0;
    m_selAnchor = m_caret = 0;
    m_controller.ForgetColumn();
    UpdateScrollBar();
    viewport()->update();
}

std::string CRecvTextView::Text() const
{
    std::string text;
    m_src->Read(0, TextLength(), text);
    return text;
}

void CRecvTextView::SetEncoding(TextEncoding encoding)
{
    if (encoding == m_layout.Encoding())
        return;
    m_layout.SetEncoding(encoding);
    SyncSize();
    m_top = std::min(m_layout.LineStartOf(m_top), MaxTop());
    m_selAnchor = m_layout.Snap(m_selAnchor);
    m_caret = m_layout.Snap(m_caret);
    m_controller.ForgetColumn();
    UpdateScrollBar();
    viewport()->update();
}

// The source may have changed since we last looked: growth is picked up lazily by the
// layout, anything that shrank starts the layout afresh.
void CRecvTextView::SyncSize()
{
    if (!m_layout.Sync())
        return;
    const qint64 size = TextLength();
    m_top = Layout().LineStartOf(std::min(m_top, size));
    m_selAnchor = m_layout.Snap(std::min(m_selAnchor, size));
    m_caret = m_layout.Snap(std::min(m_caret, size));
}

const CTextLayout &CRecvTextView::Layout() const
{
    m_layout.SetColumns(int((viewport()->width() - 2 * kMargin) / m_cellWidth));
    return m_layout;
}

int CRecvTextView::Rows() const { return std::max(1, (viewport()->height() - kTopMargin) / m_lineHeight); }

void CRecvTextView::UpdateMetrics()
{
    const QFontMetricsF fm(font());
    m_cellWidth = std::max<qreal>(1.0, fm.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max(1, int(std::ceil(fm.height())));
    m_ascent = int(std::ceil(fm.ascent()));
}

// ---- selection ----

void CRecvTextView::GetSel(qint64 &start, qint64 &end) const
{
    start = std::min(m_selAnchor, m_caret);
    end = std::max(m_selAnchor, m_caret);
}

void CRecvTextView::GetSel(int &start, int &end) const
{
    qint64 s, e;
    GetSel(s, e);
    start = int(std::min<qint64>(s, INT_MAX));
    end = int(std::min<qint64>(e, INT_MAX));
}

void CRecvTextView::SetSel(qint64 start, qint64 end)
{
    SyncSize();
    m_selAnchor = Layout().Snap(start);
    m_caret = m_layout.Snap(end);
    m_controller.ForgetColumn();
    viewport()->update();
}

void CRecvTextView::SelectAll()
{
    SyncSize();
    m_selAnchor = 0;
    m_caret = TextLength();
    viewport()->update();
}

void CRecvTextView::MoveCaret(qint64 pos, bool extend)
{
    m_caret = pos;
    if (!extend)
        m_selAnchor = pos;
    ScrollCaret();
    viewport()->update();
}

void CRecvTextView::DragCaret(qint64 pos)
{
    m_caret = pos;
    viewport()->update();
}

QString CRecvTextView::Decode(qint64 start, qint64 end) const
{
    QString s = m_layout.Decode(start, end);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString CRecvTextView::SelectedText() const
{
    qint64 s, e;
    GetSel(s, e);
    e = std::min(e, TextLength());
    return s < e ? Decode(s, e) : QString();
}

bool CRecvTextView::Copy()
{
    qint64 s, e;
    GetSel(s, e);
    e = std::min(e, TextLength());
    // Pieces end on a unit boundary, so that no character is split.
    return CopyPieces(
        s, e, [this](qint64 from, qint64 to) { return Decode(from, to); },
        [this](qint64 p) { return Layout().Snap(p); });
}

bool CRecvTextView::CopyPieces(qint64 s, qint64 e, const std::function<QString(qint64, qint64)> &read,
                               const std::function<qint64(qint64)> &snap)
{
    if (s >= e)
        return true;
    constexpr qint64 kPiece = 1 << 20;
    constexpr qint64 kQuiet = 8 * kPiece;
    if (e - s <= kQuiet) {
        QGuiApplication::clipboard()->setText(read(s, e));
        return true;
    }
    QProgressDialog progress(tr("クリップボードにコピーしています..."), tr("ｷｬﾝｾﾙ"), 0, int((e - s + kPiece - 1) / kPiece), this);
    progress.setObjectName(QStringLiteral("copyProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    QString text;
    text.reserve(qsizetype(std::min<qint64>(e - s, INT_MAX / 2)));
    for (qint64 p = s; p < e;) {
        qint64 to = std::min(e, p + kPiece);
        if (to < e && snap)
            to = std::max(p + 1, snap(to));
        text += read(p, to);
        p = to;
        progress.setValue(int((p - s + kPiece - 1) / kPiece));
        if (progress.wasCanceled())
            return false;
    }
    QGuiApplication::clipboard()->setText(text);
    return true;
}

// ---- positions ----

qint64 CRecvTextView::OffsetAt(const QPoint &pos) const
{
    const int row = std::max(0, (pos.y() - kTopMargin) / m_lineHeight);
    const CTextLayout &layout = Layout();
    qint64 l = m_top;
    for (int i = 0; i < row; ++i) {
        const qint64 n = layout.NextLineStart(l);
        if (n < 0)
            return TextLength();
        l = n;
    }
    return layout.OffsetAtColumn(l, (pos.x() - kMargin) / m_cellWidth);
}

std::vector<qint64> CRecvTextView::VisibleLineStarts(int maxLines) const
{
    std::vector<qint64> starts;
    const int rows = maxLines < 0 ? Rows() : maxLines;
    const CTextLayout &layout = Layout();
    for (qint64 l = m_top; l >= 0 && int(starts.size()) < rows; l = layout.NextLineStart(l))
        starts.push_back(l);
    return starts;
}

// ---- scrolling ----

qint64 CRecvTextView::MaxTop() const { return Layout().MaxTop(Rows()); }

void CRecvTextView::SetTop(qint64 top)
{
    m_top = std::clamp<qint64>(top, 0, MaxTop());
    UpdateScrollBar();
    viewport()->update();
}

void CRecvTextView::ScrollLines(int n)
{
    const CTextLayout &layout = Layout();
    qint64 t = m_top;
    const qint64 mt = MaxTop();
    for (; n > 0 && t < mt; --n) {
        const qint64 next = layout.NextLineStart(t);
        if (next < 0)
            break;
        t = next;
    }
    SetTop(layout.WalkLines(t, std::min(n, 0)));
}

void CRecvTextView::ScrollCaret()
{
    SyncSize();
    const CTextLayout &layout = Layout();
    const qint64 line = layout.LineStartOf(m_caret);
    if (line < m_top) {
        SetTop(line);
        return;
    }
    const int rows = Rows();
    qint64 t = m_top;
    for (int i = 0; i < rows && t >= 0; ++i) {
        if (t >= line) {
            UpdateScrollBar();
            return;
        }
        t = layout.NextLineStart(t);
    }
    SetTop(layout.WalkLines(line, -(rows - 1)));
}

// The scroll bar maps byte offsets proportionally: its value is the top's share of the
// largest top, scaled into the int range.
void CRecvTextView::UpdateScrollBar()
{
    QScrollBar *sb = verticalScrollBar();
    const qint64 mt = MaxTop();
    m_settingScroll = true;
    if (mt <= 0) {
        sb->setRange(0, 0);
    } else {
        const int range = int(std::min<qint64>(mt, kScrollMax));
        const double screen = double(Rows()) * Columns();
        const int page = std::clamp(int(range * screen / (double(mt) + screen)), 1, range);
        sb->setRange(0, range);
        sb->setPageStep(page);
        sb->setSingleStep(std::max(1, page / Rows()));
        sb->setValue(int(std::llround(double(std::min(m_top, mt)) * range / double(mt))));
    }
    m_settingScroll = false;
}

void CRecvTextView::OnScrollAction(int action)
{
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
    sb->setSliderPosition(sb->value());
    m_settingScroll = false;
}

void CRecvTextView::OnScrollValue(int value)
{
    if (m_settingScroll)
        return;
    const qint64 mt = MaxTop();
    const int range = verticalScrollBar()->maximum();
    if (mt <= 0 || range <= 0)
        return;
    const qint64 target = value >= range ? mt : qint64(double(value) * double(mt) / range);
    m_top = std::min(m_layout.LineStartOf(target), mt);
    viewport()->update();
}

void CRecvTextView::scrollContentsBy(int, int)
{
    // Scrolling is driven by OnScrollAction and OnScrollValue.
}

// ---- appends ----

// The frame paces appends (once a frame, however fast data arrives); each shows at once.
void CRecvTextView::TextAppended()
{
    SyncSize();
    m_selAnchor = m_caret = TextLength();
    m_controller.ForgetColumn();
    ScrollCaret();
    viewport()->update();
}

void CRecvTextView::AppendOwnText(const std::string &chunk)
{
    if (m_src == &m_own)
        m_own.Append(chunk);
}

void CRecvTextView::ReplaceSelAtEnd(const std::string &chunk)
{
    AppendOwnText(chunk);
    TextAppended();
}

// ---- events ----

void CRecvTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The largest top as it was, to tell whether the view follows the end.
    const qint64 lastMaxTop = m_layout.LastMaxTop();
    const bool atEnd = lastMaxTop >= 0 && m_top >= lastMaxTop && m_top > 0;
    SyncSize();
    m_top = atEnd ? MaxTop() : std::min(Layout().LineStartOf(m_top), MaxTop());
    UpdateScrollBar();
    viewport()->update();
}

void CRecvTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateMetrics();
        m_layout.Reset();
        m_top = std::min(Layout().LineStartOf(m_top), MaxTop());
        UpdateScrollBar();
        viewport()->update();
    }
}

void CRecvTextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CRecvTextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void CRecvTextView::keyPressEvent(QKeyEvent *event)
{
    if (!m_controller.KeyPress(event))
        event->ignore();
}

void CRecvTextView::mousePressEvent(QMouseEvent *event)
{
    if (!m_controller.MousePress(event))
        QAbstractScrollArea::mousePressEvent(event);
}

void CRecvTextView::mouseMoveEvent(QMouseEvent *event) { m_controller.MouseMove(event); }

void CRecvTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_controller.MouseRelease(event))
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void CRecvTextView::wheelEvent(QWheelEvent *event) { m_controller.Wheel(event); }
