// The waits of the lumox library's calls: what ends each, and its results.
#include "scripting/scriptapi.h"

#include "scripting/scriptlua.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QPointer>

#include <functional>

namespace {

using namespace ScriptLua;
using Impl = CScriptApiImpl;

// A client entry whose connect outcome reaches its script.
class CScriptClient : public CCommSocket
{
public:
    explicit CScriptClient(CScript *script) : m_pScript(script) {}
    std::function<void(CCommSocket *)> m_connected;

protected:
    void OnConnect(int error) override
    {
        // A failed connect destroys this entry inside the call; Removed tells the script.
        const auto connected = m_connected;
        CCommSocket::OnConnect(error);
        if (error == 0 && m_pScript && connected)
            connected(this);
    }

private:
    QPointer<CScript> m_pScript;
};

} // namespace

int CScriptApi::CheckWait(CScript *s, CScriptWait &w)
{
    lua_State *co = Impl::WaitThread(s) ? Impl::WaitThread(s) : Impl::Co(s);
    CScriptEntry *e = w.target;
    switch (w.kind) {
    case CScriptWait::Sleep:
        return w.timedOut ? 0 : -1;
    case CScriptWait::Expect: {
        const int before = lua_gettop(co);
        if (PushMatch(co, w))
            return lua_gettop(co) - before;
        if (!e->entry)
            return Failure(co, ClosedText());
        if (w.timedOut) {
            lua_pushnil(co);
            return 1;
        }
        return -1;
    }
    case CScriptWait::Read:
        if (PushRead(co, e))
            return 1;
        if (!e->entry)
            return Failure(co, ClosedText());
        if (w.timedOut) {
            lua_pushnil(co);
            return 1;
        }
        return -1;
    case CScriptWait::Accept:
        if (!e->accepted.empty()) {
            CCommSocket *entry = e->accepted.front();
            e->accepted.pop_front();
            Impl::PushEntry(co, s, Impl::Wrap(s, entry));
            return 1;
        }
        if (!e->entry)
            return Failure(co, ClosedText());
        if (w.timedOut) {
            lua_pushnil(co);
            return 1;
        }
        return -1;
    case CScriptWait::Resolve: {
        if (w.timedOut)
            return Failure(co, QStringLiteral("timed out"));
        if (!w.done)
            return -1;
        if (!w.found)
            return Failure(co, QCoreApplication::translate("CScript", "ホストが見つかりません: %1").arg(QString::fromStdString(w.serverName)));
        SocketOptions options;
        options.tls.insecure = w.insecure;
        options.tls.caFile = w.caFile;
        Impl::ResetProblem(s);
        CCommSocket *entry = nullptr;
        if (w.openKind == UdpSocket) {
            entry = Impl::Table(s).Open(UdpSocket, w.localPort, w.hostPort, w.address, w.name, options);
            if (!entry)
                return Failure(co, Impl::Problem(s, QCoreApplication::translate("CScript", "開けません")));
            Impl::PushEntry(co, s, Impl::Wrap(s, entry));
            return 1;
        }
        auto client = std::make_unique<CScriptClient>(s);
        CScriptClient *raw = client.get();
        const CScriptWait *wait = &w;
        raw->m_connected = [s, wait](CCommSocket *) {
            if (Impl::Wait(s) != wait)
                return;
            Impl::Wait(s)->done = true;
            Impl::Wake(s);
        };
        entry = Impl::Table(s).Open(std::move(client), SocketKind(w.openKind), 0, w.hostPort, w.address, w.name,
                                    options, w.serverName);
        if (!entry)
            return Failure(co, Impl::Problem(s, QCoreApplication::translate("CScript", "接続できません")));
        w.kind = CScriptWait::Connect;
        w.target = Impl::Wrap(s, entry);
        w.done = false;
        Impl::StartDeadline(s, w.timeoutMs);
        return -1;
    }
    case CScriptWait::Connect:
        if (w.done && e->entry) {
            Impl::PushEntry(co, s, e);
            return 1;
        }
        if (!e->entry)
            return Failure(co, Impl::Problem(s, QCoreApplication::translate("CScript", "接続できません")));
        if (w.timedOut) {
            Impl::Table(s).Destroy(e->entry);
            return Failure(co, QStringLiteral("timed out"));
        }
        return -1;
    case CScriptWait::Close:
        if (e->entry && e->entry->PendingSendBytes() > 0)
            return -1;
        CloseEntry(s, e);
        lua_pushboolean(co, 1);
        return 1;
    }
    return -1;
}
