#include "tools/dialogpause.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

void CDialogPause::Run(QWidget *dialog, int ms)
{
    QPointer<QWidget> guarded(dialog);
    const bool wasEnabled = dialog && dialog->isEnabled();
    if (dialog)
        dialog->setEnabled(false);
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (guarded && wasEnabled)
        guarded->setEnabled(true);
}
