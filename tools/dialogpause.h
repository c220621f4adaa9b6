#pragma once
// Waits that belong to a dialog's work: the dialog refuses input while the event loop
// goes on, so sockets keep receiving and windows keep painting.
#include <QTimer>

#include <functional>
#include <string>

class QWidget;

// A single-shot wait after which the dialog's work goes on. It lives in the dialog, so
// nothing runs once the dialog is gone.
class CDialogPause
{
public:
    CDialogPause(QWidget *dialog, std::function<void()> then);
    CDialogPause(const CDialogPause &) = delete;
    CDialogPause &operator=(const CDialogPause &) = delete;

    // Disables the dialog and runs then after ms, the dialog enabled again first if it
    // was. A start during a wait starts it over.
    void Start(int ms);
    // Ends a wait under way without running then.
    void Stop();

    // ResolveHost with its lookups on a helper thread, the loop running with dialog
    // disabled until they end: the same outcome and the same box.
    static bool ResolveHost(QWidget *dialog, std::string &address, std::string &name, const std::string &text,
                            bool ipv6);

private:
    void GiveInputBack();

    QWidget *m_pDialog;
    std::function<void()> m_then;
    bool m_bWasEnabled = false;
    QTimer m_timer;
};
