#pragma once
// Cancels every progress dialog the moment it is shown, for as long as it lives: work that
// runs too fast for a timer to catch its dialog is still cancelled inside it.
#include <QApplication>
#include <QEvent>
#include <QProgressDialog>

class CancelOnShow : public QObject
{
public:
    CancelOnShow() { qApp->installEventFilter(this); }
    ~CancelOnShow() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *progress = qobject_cast<QProgressDialog *>(watched)) {
                saw = true;
                progress->cancel();
            }
        }
        return false;
    }
    bool saw = false;
};
