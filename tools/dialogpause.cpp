#include "tools/dialogpause.h"

#include "sockets/resolve.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Disables a dialog for its lifetime, and enables it again if it was.
class CRefusingInput
{
public:
    explicit CRefusingInput(QWidget *dialog) : m_dialog(dialog), m_bWasEnabled(dialog && dialog->isEnabled())
    {
        if (dialog)
            dialog->setEnabled(false);
    }
    ~CRefusingInput()
    {
        if (m_dialog && m_bWasEnabled)
            m_dialog->setEnabled(true);
    }

private:
    QPointer<QWidget> m_dialog;
    bool m_bWasEnabled;
};

} // namespace

void CDialogPause::Run(QWidget *dialog, int ms)
{
    CRefusingInput refusing(dialog);
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool CDialogPause::ResolveHost(QWidget *dialog, std::string &address, std::string &name, const std::string &text,
                               bool ipv6)
{
    ResolvedHost result;
    {
        CRefusingInput refusing(dialog);
        QEventLoop loop;
        bool done = false;
        ResolveHostLater(text, ipv6, &loop, [&](const ResolvedHost &answer) {
            result = answer;
            done = true;
            loop.quit();
        });
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!result.found) {
        ShowHostNotFound();
        return false;
    }
    address = result.address;
    name = result.name;
    return true;
}
