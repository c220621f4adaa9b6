#include "views/placement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// A window's frame in screen coordinates; for a child widget its rectangle on the screen.
QRect screenRect(const QWidget *w)
{
    if (w->isWindow())
        return w->frameGeometry();
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

constexpr const char *kCentring = "lumoxCentring";

class CDialogCentring : public QObject
{
public:
    explicit CDialogCentring(QWidget *mainWindow) : QObject(mainWindow), m_pMain(mainWindow) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Resize)
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isWindow() || !m_pMain || !m_pMain->isVisible() || dialog == m_pMain)
            return false;
        if (type == QEvent::Show) {
            // A position set by the program or kept from an earlier showing stays.
            if (dialog->testAttribute(Qt::WA_Moved))
                return false;
            Centre(dialog);
            // Some dialogs settle their size in their own show handler: follow it until
            // the showing is over.
            dialog->setProperty(kCentring, true);
            QPointer<QDialog> guard(dialog);
            QTimer::singleShot(0, dialog, [guard] {
                if (guard)
                    guard->setProperty(kCentring, QVariant());
            });
        } else if (dialog->property(kCentring).toBool()) {
            Centre(dialog);
        }
        return false;
    }

private:
    void Centre(QDialog *dialog) const
    {
        QRect r = dialog->frameGeometry();
        r.moveCenter(m_pMain->frameGeometry().center());
        // A dialog wider or taller than the main window stays on the screen, its title bar
        // first when it cannot fit.
        if (const QScreen *screen = m_pMain->screen()) {
            const QRect room = screen->availableGeometry();
            r.moveRight(std::min(r.right(), room.right()));
            r.moveBottom(std::min(r.bottom(), room.bottom()));
            r.moveLeft(std::max(r.left(), room.left()));
            r.moveTop(std::max(r.top(), room.top()));
        }
        // The move marks the position as set, so the dialog's own show handler keeps it
        // (and a later showing finds it where the user left it).
        dialog->move(r.topLeft());
    }

    QPointer<QWidget> m_pMain;
};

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

void CentreDialogsOn(QWidget *mainWindow)
{
    if (mainWindow && qApp)
        qApp->installEventFilter(new CDialogCentring(mainWindow));
}
