#pragma once
// What the keys, the mouse and the input method do in a CSendEdit: caret moves, editing
// keys, selection, dragging, the wheel and compositions. It holds only the state of a
// gesture; the edit holds the text, the layout and the selection.
#include <QBasicTimer>
#include <QPoint>
#include <QVariant>

class CSendEdit;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QTimerEvent;
class QWheelEvent;

class CSendEditController
{
public:
    explicit CSendEditController(CSendEdit &edit) : m_edit(edit) {}

    // True for keys that edit or move in the text rather than reach a shortcut of the window.
    static bool IsEditKey(QKeyEvent *event);
    // False when the key is none of the edit's; the event is then left alone.
    bool KeyPress(QKeyEvent *event);
    void InputMethod(QInputMethodEvent *event);
    QVariant InputMethodQuery(Qt::InputMethodQuery query) const;
    void MousePress(QMouseEvent *event);
    void MouseMove(QMouseEvent *event);
    void MouseRelease(QMouseEvent *event);
    void Wheel(QWheelEvent *event);
    // False for a timer not the controller's.
    bool Timer(QTimerEvent *event);
    // The caret moved by other means: up and down no longer keep an x.
    void ForgetX() { m_preferredX = -1; }

    // Caret moves, as offsets.
    int CursorStep(int offset, bool forward);
    int WordMove(int offset, bool forward);
    int RowEdge(int offset, bool end);
    int VerticalMove(int offset, int rows);
    int PageMove(bool down);

private:
    bool KeyCommand(QKeyEvent *event);

    CSendEdit &m_edit;
    // The x the caret keeps while it moves up and down; < 0 for none yet.
    qreal m_preferredX = -1;
    QBasicTimer m_autoScroll;
    QPoint m_lastMouse;
    bool m_bSelecting = false;
    bool m_bMaybeDrag = false;
    QPoint m_dragStart;
};
