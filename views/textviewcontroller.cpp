#include "views/textviewcontroller.h"

#include "views/recvtextview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

bool CTextViewController::KeyPress(QKeyEvent *event)
{
    CRecvTextView &v = m_view;
    v.SyncSize();
    if (event == QKeySequence::Copy) {
        v.Copy();
        return true;
    }
    if (event == QKeySequence::SelectAll) {
        v.SelectAll();
        return true;
    }
    const CTextLayout &layout = v.Layout();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const qint64 caret = v.Caret();
    const qint64 line = layout.LineStartOf(caret);
    const int col = m_goalCol >= 0 ? m_goalCol : layout.ColumnOf(line, caret);
    auto toLine = [&](qint64 l) {
        // Past the end of a wrapped line, stay on that line.
        const CTextLayout::Line info = layout.LineAt(l);
        qint64 pos = layout.OffsetAtColumn(l, col);
        if (!info.hard && pos == info.next && pos > l)
            pos = layout.PrevBoundary(pos);
        v.MoveCaret(pos, extend);
        m_goalCol = col;
    };
    // A page move keeps the caret on its screen row, or puts it on the top row when it
    // was off screen; at either end of the text it moves the caret alone.
    auto pageMove = [&](int n) {
        int row = -1;
        qint64 t = v.TopOffset();
        for (int i = 0; i < v.Rows() && t >= 0 && t <= line; ++i, t = layout.NextLineStart(t)) {
            if (t == line) {
                row = i;
                break;
            }
        }
        const qint64 oldTop = v.TopOffset();
        v.ScrollLines(n);
        if (row < 0)
            toLine(v.TopOffset());
        else
            toLine(v.TopOffset() == oldTop ? layout.WalkLines(line, n) : layout.WalkLines(v.TopOffset(), row));
    };
    const int page = std::max(1, v.Rows() - 1);
    bool keepsColumn = false;
    switch (event->key()) {
    case Qt::Key_Left:
        v.MoveCaret(layout.PrevBoundary(caret), extend);
        break;
    case Qt::Key_Right:
        v.MoveCaret(layout.NextBoundary(caret), extend);
        break;
    case Qt::Key_Up:
        toLine(layout.WalkLines(line, -1));
        keepsColumn = true;
        break;
    case Qt::Key_Down:
        toLine(layout.WalkLines(line, 1));
        keepsColumn = true;
        break;
    case Qt::Key_PageUp:
        pageMove(-page);
        keepsColumn = true;
        break;
    case Qt::Key_PageDown:
        pageMove(page);
        keepsColumn = true;
        break;
    case Qt::Key_Home:
        v.MoveCaret(ctrl ? 0 : line, extend);
        break;
    case Qt::Key_End:
        v.MoveCaret(ctrl ? v.TextLength() : layout.LineAt(line).ShownEnd(), extend);
        break;
    default:
        return false;
    }
    if (!keepsColumn)
        m_goalCol = -1;
    return true;
}

bool CTextViewController::MousePress(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_view.SyncSize();
    m_view.setFocus(Qt::MouseFocusReason);
    m_goalCol = -1;
    m_dragging = true;
    m_view.MoveCaret(m_view.OffsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    return true;
}

void CTextViewController::MouseMove(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_view.SyncSize();
    const int height = m_view.viewport()->height();
    QPoint pos = event->position().toPoint();
    if (pos.y() < 0)
        m_view.ScrollLines(-1);
    else if (pos.y() >= height)
        m_view.ScrollLines(1);
    pos.setY(std::clamp(pos.y(), 0, std::max(0, height - 1)));
    m_view.DragCaret(m_view.OffsetAt(pos));
}

bool CTextViewController::MouseRelease(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_dragging = false;
    return true;
}

void CTextViewController::Wheel(QWheelEvent *event)
{
    m_wheelRemainder += event->angleDelta().y();
    const int lines = m_wheelRemainder / 40; // three lines a notch
    m_wheelRemainder -= lines * 40;
    if (lines != 0) {
        m_view.SyncSize();
        m_view.ScrollLines(-lines);
    }
    event->accept();
}
