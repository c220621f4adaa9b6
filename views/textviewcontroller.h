#pragma once
// What the keys and the mouse do in a CRecvTextView: caret moves, selection, paging,
// dragging and the wheel. It holds only the state of a gesture; the view holds the text,
// the layout and the selection.
#include <QtGlobal>

class CRecvTextView;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

class CTextViewController
{
public:
    explicit CTextViewController(CRecvTextView &view) : m_view(view) {}

    // False when the key is not one of the view's; the event is then left alone.
    bool KeyPress(QKeyEvent *event);
    // False for buttons other than the left one.
    bool MousePress(QMouseEvent *event);
    void MouseMove(QMouseEvent *event);
    bool MouseRelease(QMouseEvent *event);
    void Wheel(QWheelEvent *event);
    // The caret moved by other means: up and down no longer keep a column.
    void ForgetColumn() { m_goalCol = -1; }

private:
    CRecvTextView &m_view;
    int m_goalCol = -1; // column kept by up and down moves
    bool m_dragging = false;
    int m_wheelRemainder = 0;
};
