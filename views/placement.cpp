#include "views/placement.h"

#include <QWidget>

namespace {

// A window's frame in screen coordinates; for a child widget its rectangle on the screen.
QRect screenRect(const QWidget *w)
{
    if (w->isWindow())
        return w->frameGeometry();
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

void PlaceBesideOwner(QWidget *dialog, QWidget *owner, int dx, int dy)
{
    if (!dialog || !owner)
        return;
    const QRect o = screenRect(owner);
    // QRect::right() is the last pixel column; the edge is one past it.
    dialog->move(o.x() + o.width() + dx, o.y() + dy);
    dialog->update();
}
