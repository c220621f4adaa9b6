/*
 * Event filter that hands the first local file dropped on a window to a callback. The constructor
 * does not install it; the caller does, and widgets of other windows are passed over.
 */
#include "shell/filedrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// The first dropped item when it is a local file, else empty.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    return !urls.isEmpty() && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

} // namespace

CFileDropFilter::CFileDropFilter(QWidget *window, std::function<void(const QString &)> open)
    : QObject(window), m_pWindow(window), m_open(std::move(open))
{
}

bool CFileDropFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_pWindow)
        return false;
    // The cast holds because the drag enter and drag move events derive from QDropEvent.
    auto *drop = static_cast<QDropEvent *>(event);
    const QString path = droppedFile(drop->mimeData());
    // Returning false leaves other drops, such as plain text, to the widget itself.
    if (path.isEmpty())
        return false;
    // Copy tells the source to keep its file, which a move might remove.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        m_pWindow->activateWindow();
        m_open(path);
    }
    return true;
}
