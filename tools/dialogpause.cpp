#include "tools/dialogpause.h"

#include "sockets/resolve.h"
#include "views/messagebox.h"

#include <QEventLoop>
#include <QPointer>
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

CDialogPause::CDialogPause(QWidget *dialog, std::function<void()> then) : m_pDialog(dialog), m_then(std::move(then))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        GiveInputBack();
        m_then();
    });
}

void CDialogPause::Start(int ms)
{
    if (!m_timer.isActive()) {
        m_bWasEnabled = m_pDialog->isEnabled();
        m_pDialog->setEnabled(false);
    }
    m_timer.start(ms);
}

void CDialogPause::Stop()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    GiveInputBack();
}

void CDialogPause::GiveInputBack()
{
    if (m_bWasEnabled)
        m_pDialog->setEnabled(true);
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
