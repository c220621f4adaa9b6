/*
 * Joins the socket layer to one runner without a window. Attach sets g_runner and installs the
 * single CRunnerHost; from then on receives, accepts and removals, and the connects and closes of
 * CCliClient entries, are passed to that runner. With none attached, the reports are dropped.
 */
#include "cli/clihost.h"

#include "cli/clirunner.h"
#include "sockets/commsocket.h"
#include "sockets/sockethost.h"

#include <memory>

namespace {

CCliRunner *g_runner = nullptr;

class CRunnerHost : public CSocketHost
{
public:
    CCommSocket *CurrentSocket() override { return m_pCurrent; }
    void SetCurrentSocket(CCommSocket *socket) override { m_pCurrent = socket; }
    void ShowReceiveLength(int) override {}
    int GetDispMode() override { return 0; }
    // Every receive reaches AppendToReceiveView, whichever entry it is on.
    int GetViewChangeFlag() override { return 1; }
    void Refresh() override {}
    void AppendToReceiveView(CCommSocket *socket, int64_t from) override
    {
        if (g_runner)
            g_runner->EntryReceived(socket, from);
    }
    void SaveSendText() override {}
    void LoadSendText() override {}
    void MarkCurrent(CCommSocket *) override {}
    void AddSocket(CCommSocket *socket) override
    {
        // An accepted entry goes to the runner; with no runner nobody would hold it, so it is
        // deleted.
        if (g_runner)
            g_runner->EntryAccepted(socket);
        else
            delete socket;
    }
    void RemoveSocket(CCommSocket *socket) override
    {
        // Cleared so that CurrentSocket does not hand out a removed entry.
        if (m_pCurrent == socket)
            m_pCurrent = nullptr;
        if (g_runner)
            g_runner->EntryRemoved(socket);
    }
    void RefreshSocket(CCommSocket *) override {}
    bool IsPingWaiting() override { return false; }
    int PingAccumulateFlag() override { return 1; }
    void PingReplyArrived(int) override {}

private:
    CCommSocket *m_pCurrent = nullptr;
};

class CCliClient : public CCommSocket
{
protected:
    void OnConnect(int error) override
    {
        if (error != 0) {
            // Has to come before the base call, which deletes this entry.
            if (g_runner)
                g_runner->EntryConnectFailed(this);
            CCommSocket::OnConnect(error); // closes, and so deletes, this entry
            return;
        }
        CCommSocket::OnConnect(error);
        if (g_runner)
            g_runner->EntryConnected(this);
    }
    void OnClose(int error) override
    {
        // The count of unsent bytes is taken before the base class closes the socket.
        if (g_runner)
            g_runner->EntryClosing(this, PendingSendBytes());
        CCommSocket::OnClose(error);
    }
};

CRunnerHost &host()
{
    static CRunnerHost h;
    return h;
}

} // namespace

void CCliHost::Attach(CCliRunner *runner)
{
    g_runner = runner;
    CSocketHost::SetInstance(&host());
}

void CCliHost::Detach(CCliRunner *runner)
{
    // A late call from a runner that has been replaced must not cut off its successor.
    if (g_runner != runner)
        return;
    g_runner = nullptr;
    CSocketHost::SetInstance(nullptr);
}

CCommSocket *CCliHost::NewClient() { return new CCliClient; }
