#include "scripting/scriptapi.h"

#include "codecs/checksum.h"
#include "codecs/escapeencoder.h"
#include "platform/cp932.h"
#include "scripting/script.h"
#include "scripting/scriptentry.h"
#include "sockets/closedcapture.h"
#include "sockets/commsocket.h"
#include "sockets/resolve.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <lua.hpp>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char *kEntryMeta = "lumox.entry";
constexpr int kConnectTimeoutMs = 10000;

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

CScript *ScriptOf(lua_State *L) { return *static_cast<CScript **>(lua_getextraspace(L)); }

void PushQString(lua_State *L, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    lua_pushlstring(L, utf8.constData(), size_t(utf8.size()));
}

int Failure(lua_State *L, const QString &reason)
{
    lua_pushnil(L);
    PushQString(L, reason);
    return 2;
}

std::string ToBytes(lua_State *L, int index)
{
    size_t size = 0;
    const char *p = luaL_checklstring(L, index, &size);
    return std::string(p, size);
}

// Optional fields of an options table.
bool OptBool(lua_State *L, int table, const char *field, bool def)
{
    if (!lua_istable(L, table))
        return def;
    lua_getfield(L, table, field);
    const bool v = lua_isnil(L, -1) ? def : lua_toboolean(L, -1);
    lua_pop(L, 1);
    return v;
}

lua_Integer OptInt(lua_State *L, int table, const char *field, lua_Integer def)
{
    if (!lua_istable(L, table))
        return def;
    lua_getfield(L, table, field);
    lua_Integer v = def;
    if (!lua_isnil(L, -1)) {
        int ok = 0;
        v = lua_tointegerx(L, -1, &ok);
        if (!ok)
            luaL_error(L, "option '%s' must be an integer", field);
    }
    lua_pop(L, 1);
    return v;
}

std::string OptString(lua_State *L, int table, const char *field)
{
    if (!lua_istable(L, table))
        return std::string();
    lua_getfield(L, table, field);
    std::string v;
    if (lua_isstring(L, -1))
        v = lua_tostring(L, -1);
    lua_pop(L, 1);
    return v;
}

// Checks the options before any object of ours lives in the frame: an error unwinds it.
int OptTimeout(lua_State *L, int table, int def)
{
    const lua_Integer ms = lua_isinteger(L, table) ? lua_tointeger(L, table) : OptInt(L, table, "timeout", def);
    return ms < 0 ? -1 : int(std::min<lua_Integer>(ms, INT32_MAX));
}

bool EncodeText(const std::string &utf8, std::string &out)
{
    bool ok = true;
    const QByteArray cp932 = EncodeCp932(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), &ok);
    if (!ok)
        return false;
    EncodeEscapeText(cp932.constData(), out, int(cp932.size()));
    return true;
}

QString NotShiftJis()
{
    return QCoreApplication::translate("CScript", "Shift-JIS で表せない文字があります");
}

QString ClosedText() { return QStringLiteral("closed"); }

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

// Everything that touches CScript's insides; the Lua functions below call into it.
struct CScriptApiImpl {
    static lua_State *Co(CScript *s) { return s->m_co; }
    static CSocketTable &Table(CScript *s) { return s->m_table; }

    static void PushEntry(lua_State *L, CScript *s, CScriptEntry *e)
    {
        if (e->ref >= 0) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, e->ref);
            return;
        }
        auto **slot = static_cast<CScriptEntry **>(lua_newuserdatauv(L, sizeof(CScriptEntry *), 0));
        *slot = e;
        luaL_setmetatable(L, kEntryMeta);
        lua_pushvalue(L, -1);
        e->ref = luaL_ref(L, LUA_REGISTRYINDEX);
        (void)s;
    }

    static CScriptEntry *CheckEntry(lua_State *L, int index)
    {
        return *static_cast<CScriptEntry **>(luaL_checkudata(L, index, kEntryMeta));
    }

    // Followed by the yield of L, which goes back to the event loop.
    static CScriptWait &BeginWait(lua_State *L, CScript *s, CScriptWait::Kind kind, CScriptEntry *target,
                                  int timeoutMs)
    {
        s->m_pWaitThread = L;
        s->m_pPassThrough = L;
        s->m_pWait = std::make_unique<CScriptWait>();
        s->m_pWait->kind = kind;
        s->m_pWait->target = target;
        s->m_pWait->timeoutMs = timeoutMs;
        return *s->m_pWait;
    }

    static bool IsMain(lua_State *L, CScript *s) { return s->CanYieldToLoop(L); }
    static lua_State *WaitThread(CScript *s) { return s->m_pWaitThread; }

    // coroutine.resume that lets a yield to the event loop pass through.
    static int ResumeNested(lua_State *L, lua_State *co, int nargs);
    static int ResumeGoesOn(lua_State *L, int, lua_KContext)
    {
        lua_State *co = lua_tothread(L, 1);
        CScript *s = *static_cast<CScript **>(lua_getextraspace(L));
        int nargs = 0;
        if (co == s->m_pWaitThread) {
            nargs = s->m_nWaitResults;
            s->m_pWaitThread = nullptr;
        }
        lua_settop(L, 1);
        return ResumeNested(L, co, nargs);
    }

    static CScriptEntry *Wrap(CScript *s, CCommSocket *entry) { return s->Wrap(entry); }

    static void Wake(CScript *s) { s->Wake(); }
    static CScriptWait *Wait(CScript *s) { return s->m_pWait.get(); }
    static void ResetProblem(CScript *s) { s->m_strLastProblem.clear(); }
    static QString Problem(CScript *s, const QString &otherwise)
    {
        return s->m_strLastProblem.isEmpty() ? otherwise : s->m_strLastProblem;
    }
    static void Log(CScript *s, const QString &line) { emit s->Log(line); }
    static CCommSocket *Current(CScript *s) { return s->m_current ? s->m_current() : nullptr; }
    static const QStringList &Args(CScript *s) { return s->m_args; }
    static const QString &Path(CScript *s) { return s->m_strPath; }
    static void PassThrough(CScript *s, lua_State *L) { s->m_pPassThrough = L; }
    static void AskExit(CScript *s, int code)
    {
        s->m_bExitAsked = true;
        s->m_nExit = code;
    }
    static void StartDeadline(CScript *s, int ms)
    {
        if (ms >= 0)
            s->m_deadline.start(ms);
        else
            s->m_deadline.stop();
    }
};

int CScriptApiImpl::ResumeNested(lua_State *L, lua_State *co, int nargs)
{
    CScript *s = *static_cast<CScript **>(lua_getextraspace(L));
    s->m_nested.push_back({co, s->CanYieldToLoop(L)});
    int results = 0;
    const int status = lua_resume(co, L, nargs, &results);
    s->m_nested.pop_back();
    if (status == LUA_YIELD && s->m_pPassThrough == co) {
        lua_pop(co, results);
        s->m_pPassThrough = L;
        lua_settop(L, 1);
        return lua_yieldk(L, 0, 0, &CScriptApiImpl::ResumeGoesOn);
    }
    if (status == LUA_OK || status == LUA_YIELD) {
        if (!lua_checkstack(L, results + 1)) {
            lua_pop(co, results);
            lua_pushboolean(L, 0);
            lua_pushliteral(L, "too many results to resume");
            return 2;
        }
        lua_pushboolean(L, 1);
        lua_xmove(co, L, results);
        return results + 1;
    }
    lua_pushboolean(L, 0);
    lua_xmove(co, L, 1);
    return 2;
}

namespace {

using Impl = CScriptApiImpl;

int LCoResume(lua_State *L)
{
    lua_State *co = lua_tothread(L, 1);
    luaL_argexpected(L, co, 1, "coroutine");
    const int nargs = lua_gettop(L) - 1;
    if (co == L || (lua_status(co) == LUA_OK && lua_gettop(co) == 0) || lua_status(co) > LUA_YIELD) {
        lua_pushboolean(L, 0);
        lua_pushstring(L, co == L ? "cannot resume non-suspended coroutine" : "cannot resume dead coroutine");
        return 2;
    }
    if (!lua_checkstack(co, nargs)) {
        lua_pushboolean(L, 0);
        lua_pushliteral(L, "too many arguments to resume");
        return 2;
    }
    lua_xmove(L, co, nargs);
    return Impl::ResumeNested(L, co, nargs);
}

// wrap over the resume above, so that its coroutines may wait too.
const char *const kWrap = R"(
local resume, create, pack, unpack = coroutine.resume, coroutine.create, table.pack, table.unpack
coroutine.wrap = function(f)
  local co = create(f)
  return function(...)
    local r = pack(resume(co, ...))
    if not r[1] then error(r[2], 0) end
    return unpack(r, 2, r.n)
  end
end
)";

// Waiting calls go back to the event loop, through every coroutine between.
void CheckCanWait(lua_State *L, const char *what)
{
    if (!Impl::IsMain(L, ScriptOf(L)))
        luaL_error(L, "%s cannot wait here", what);
}

void CloseEntry(CScript *s, CScriptEntry *e)
{
    CCommSocket *entry = e->entry;
    if (!entry)
        return;
    // A connection the script ends is kept like one the peer ended; the rest just go.
    const int32_t kind = e->kind;
    if (kind == TcpClient || kind == TcpAccept || kind == TlsClient || kind == TlsAccept)
        Impl::Table(s).Closed(entry);
    else
        Impl::Table(s).Destroy(entry);
}

// Feeds the wait's search what came since, and pushes the match and its groups once it
// is found.
bool PushMatch(lua_State *L, CScriptWait &w)
{
    CScriptEntry *e = w.target;
    if (w.fedTo < e->End()) {
        w.search->Feed(e->bytes.data() + (w.fedTo - e->base), size_t(e->End() - w.fedTo));
        w.fedTo = e->End();
    }
    if (!w.search->Found())
        return false;
    const std::string &matched = w.search->Matched();
    lua_pushlstring(L, matched.data(), matched.size());
    // $1..$9 up to the last one that matched something.
    const std::vector<std::string> &groups = w.search->Groups();
    size_t last = groups.size();
    while (last > 1 && groups[last - 1].empty())
        --last;
    for (size_t i = 1; i < last; ++i)
        lua_pushlstring(L, groups[i].data(), groups[i].size());
    e->Consume(w.searchFrom + int64_t(w.search->MatchEnd()));
    return true;
}

bool PushRead(lua_State *L, CScriptEntry *e)
{
    while (!e->readEnds.empty() && e->readEnds.front() <= e->position)
        e->readEnds.pop_front();
    if (e->readEnds.empty())
        return false;
    const int64_t end = e->readEnds.front();
    lua_pushlstring(L, e->bytes.data() + (e->position - e->base), size_t(end - e->position));
    e->Consume(end);
    return true;
}

// lumox.connect(kind, host, port [, options])
int LConnect(lua_State *L)
{
    const char *kind = luaL_checkstring(L, 1);
    const char *host = luaL_checkstring(L, 2);
    const lua_Integer port = luaL_checkinteger(L, 3);
    const lua_Integer localPort = OptInt(L, 4, "local_port", 0);
    const bool verify = OptBool(L, 4, "verify", true);
    const int timeout = OptTimeout(L, 4, kConnectTimeoutMs);
    CheckCanWait(L, "lumox.connect");
    CScript *s = ScriptOf(L);
    int32_t k = -1;
    if (std::strcmp(kind, "TCP Client") == 0)
        k = TcpClient;
    else if (std::strcmp(kind, "TLS Client") == 0)
        k = TlsClient;
    else if (std::strcmp(kind, "UDP Socket") == 0)
        k = UdpSocket;
    if (k < 0)
        return Failure(L, QCoreApplication::translate("CScript", "接続できない種類です: %1").arg(QString::fromUtf8(kind)));
    if (port < 0 || port > 65535 || localPort < 0 || localPort > 65535)
        return Failure(L, QCoreApplication::translate("CScript", "ポートは 0 から 65535 の数です"));
    {
        CScriptWait &w = Impl::BeginWait(L, s, CScriptWait::Resolve, nullptr, timeout);
        w.openKind = k;
        w.hostPort = uint32_t(port);
        w.localPort = uint32_t(localPort);
        w.insecure = !verify;
        w.caFile = OptString(L, 4, "ca_file");
        w.serverName = host;
        CScriptWait *wait = &w;
        // The lookup runs off the event loop's thread; a name that is an address
        // comes back at once.
        ResolveHostLater(host, true, s, [s, wait](const ResolvedHost &r) {
            if (Impl::Wait(s) != wait)
                return;
            wait->done = true;
            wait->found = r.found;
            wait->address = r.address;
            wait->name = r.name;
            Impl::Wake(s);
        });
    }
    return lua_yield(L, 0);
}

// lumox.listen(kind, port [, options])
int LListen(lua_State *L)
{
    const char *kind = luaL_checkstring(L, 1);
    const lua_Integer port = luaL_checkinteger(L, 2);
    CScript *s = ScriptOf(L);
    int32_t k = -1;
    if (std::strcmp(kind, "TCP Server") == 0)
        k = TcpServer;
    else if (std::strcmp(kind, "TLS Server") == 0)
        k = TlsServer;
    if (k < 0)
        return Failure(L, QCoreApplication::translate("CScript", "待ち受けできない種類です: %1").arg(QString::fromUtf8(kind)));
    if (port < 0 || port > 65535)
        return Failure(L, QCoreApplication::translate("CScript", "ポートは 0 から 65535 の数です"));
    SocketOptions options;
    options.tls.certFile = OptString(L, 3, "cert");
    options.tls.keyFile = OptString(L, 3, "key");
    if (k == TlsServer && (options.tls.certFile.empty() || options.tls.keyFile.empty()))
        return Failure(L, QCoreApplication::translate("CScript", "TLS Server には cert と key が必要です"));
    Impl::ResetProblem(s);
    CCommSocket *entry = Impl::Table(s).Open(SocketKind(k), uint32_t(port), 0, std::string(), "***", options);
    if (!entry)
        return Failure(L, Impl::Problem(s, QCoreApplication::translate("CScript", "待ち受けできません")));
    Impl::PushEntry(L, s, Impl::Wrap(s, entry));
    return 1;
}

// server:accept([timeout_ms])
int LAccept(lua_State *L)
{
    CScriptEntry *e = Impl::CheckEntry(L, 1);
    const int timeout = OptTimeout(L, 2, -1);
    CScript *s = ScriptOf(L);
    if (!IsListeningKind(e->kind))
        return luaL_error(L, "accept needs a server");
    if (!e->accepted.empty()) {
        CCommSocket *entry = e->accepted.front();
        e->accepted.pop_front();
        Impl::PushEntry(L, s, Impl::Wrap(s, entry));
        return 1;
    }
    if (!e->entry)
        return Failure(L, ClosedText());
    CheckCanWait(L, "accept");
    Impl::BeginWait(L, s, CScriptWait::Accept, e, timeout);
    return lua_yield(L, 0);
}

int SendFramed(lua_State *L, CScriptEntry *e, std::string &bytes)
{
    CScript *s = ScriptOf(L);
    if (OptBool(L, 3, "crlf", false))
        bytes += "\r\n";
    const std::string name = OptString(L, 3, "checksum");
    const std::string orderName = OptString(L, 3, "order");
    if (!name.empty()) {
        const auto kind = ChecksumFromName(name);
        const auto order = orderName.empty() ? std::optional<ByteOrder>(ByteOrder::Customary) : ByteOrderFromName(orderName);
        if (!kind || !order)
            return Failure(L, QCoreApplication::translate("CScript", "不明なチェックサムです: %1").arg(QString::fromStdString(name + ' ' + orderName).trimmed()));
        AppendChecksum(bytes, *kind, *order);
    }
    if (!e->entry)
        return Failure(L, ClosedText());
    const int sent = e->entry->SendData(bytes.data(), int(bytes.size()));
    if (sent == SOCKET_ERROR)
        return Failure(L, ErrnoText(CCommSocket::GetLastError()));
    (void)s;
    lua_pushinteger(L, sent);
    return 1;
}

// e:send(text [, {checksum = NAME, crlf = true}])
int LSend(lua_State *L)
{
    CScriptEntry *e = Impl::CheckEntry(L, 1);
    luaL_checkstring(L, 2);
    int n = 0;
    {
        std::string bytes;
        if (!EncodeText(ToBytes(L, 2), bytes))
            n = Failure(L, NotShiftJis());
        else
            n = SendFramed(L, e, bytes);
    }
    return n;
}

int LSendBytes(lua_State *L)
{
    CScriptEntry *e = Impl::CheckEntry(L, 1);
    luaL_checkstring(L, 2);
    int n = 0;
    {
        std::string bytes = ToBytes(L, 2);
        n = SendFramed(L, e, bytes);
    }
    return n;
}

// e:expect(pattern [, {regex = true | hex = true, timeout = ms}])
int LExpect(lua_State *L)
{
    CScriptEntry *e = Impl::CheckEntry(L, 1);
    luaL_checkstring(L, 2);
    const bool regex = OptBool(L, 3, "regex", false);
    const bool hex = OptBool(L, 3, "hex", false);
    const int timeout = OptTimeout(L, 3, -1);
    CScript *s = ScriptOf(L);
    int n = -1;
    {
        std::string text = ToBytes(L, 2);
        QString error;
        std::unique_ptr<CExpectSearch> pattern;
        bool ok = true;
        const QByteArray cp932 = EncodeCp932(QString::fromUtf8(text.data(), qsizetype(text.size())), &ok);
        if (!ok)
            error = NotShiftJis();
        else
            pattern = CExpectSearch::Make(hex ? CExpectSearch::Kind::Hex
                                              : regex ? CExpectSearch::Kind::Regex : CExpectSearch::Kind::Text,
                                          std::string(cp932.constData(), size_t(cp932.size())), &error);
        if (!pattern) {
            PushQString(L, error);
            n = -2;
        } else {
            CScriptWait probe;
            probe.target = e;
            probe.searchFrom = probe.fedTo = e->position;
            probe.search = std::move(pattern);
            const int before = lua_gettop(L);
            if (PushMatch(L, probe)) {
                n = lua_gettop(L) - before;
            } else if (!e->entry) {
                n = Failure(L, ClosedText());
            } else if (Impl::IsMain(L, s)) {
                CScriptWait &w = Impl::BeginWait(L, s, CScriptWait::Expect, e, timeout);
                w.search = std::move(probe.search);
                w.searchFrom = probe.searchFrom;
                w.fedTo = probe.fedTo;
            } else {
                n = -3;
            }
        }
    }
    if (n == -2)
        return lua_error(L);
    if (n == -3)
        return luaL_error(L, "expect cannot wait here");
    if (n >= 0)
        return n;
    return lua_yield(L, 0);
}

// e:read([timeout_ms])
int LRead(lua_State *L)
{
    CScriptEntry *e = Impl::CheckEntry(L, 1);
    const int timeout = OptTimeout(L, 2, -1);
    if (PushRead(L, e))
        return 1;
    if (!e->entry)
        return Failure(L, ClosedText());
    CheckCanWait(L, "read");
    Impl::BeginWait(L, ScriptOf(L), CScriptWait::Read, e, timeout);
    return lua_yield(L, 0);
}

// e:close(): what waits to be sent goes first.
int LClose(lua_State *L)
{
    CScriptEntry *e = Impl::CheckEntry(L, 1);
    CScript *s = ScriptOf(L);
    if (e->entry && e->entry->PendingSendBytes() > 0 && Impl::IsMain(L, s)) {
        Impl::BeginWait(L, s, CScriptWait::Close, e, -1);
        return lua_yield(L, 0);
    }
    CloseEntry(s, e);
    lua_pushboolean(L, 1);
    return 1;
}

int LEntryIndex(lua_State *L)
{
    CScriptEntry *e = Impl::CheckEntry(L, 1);
    const char *key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "peer") == 0) {
        if (e->entry)
            e->peer = e->entry->GetHostIp();
        const uint32_t port = e->entry ? e->entry->GetHostPort() : 0;
        if (e->peer.empty())
            lua_pushnil(L);
        else
            lua_pushstring(L, CClosedCapture::PeerText(e->peer, port).c_str());
        return 1;
    }
    if (std::strcmp(key, "local_port") == 0) {
        if (e->entry)
            e->localPort = e->entry->GetLocalPort();
        lua_pushinteger(L, e->localPort);
        return 1;
    }
    if (std::strcmp(key, "kind") == 0) {
        lua_pushstring(L, CCommSocket::KindName(e->kind));
        return 1;
    }
    if (std::strcmp(key, "open") == 0) {
        lua_pushboolean(L, e->entry != nullptr);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

int LEntryToString(lua_State *L)
{
    CScriptEntry *e = Impl::CheckEntry(L, 1);
    lua_pushfstring(L, "%s %s:%d", CCommSocket::KindName(e->kind), e->peer.c_str(), int(e->localPort));
    return 1;
}

int LSleep(lua_State *L)
{
    const lua_Integer ms = luaL_checkinteger(L, 1);
    CheckCanWait(L, "lumox.sleep");
    Impl::BeginWait(L, ScriptOf(L), CScriptWait::Sleep, nullptr, int(std::clamp<lua_Integer>(ms, 0, INT32_MAX)));
    return lua_yield(L, 0);
}

// lumox.checksum(name, s [, order]): the bytes a send appends, and the value.
int LChecksum(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    size_t size = 0;
    const char *data = luaL_checklstring(L, 2, &size);
    const char *orderName = luaL_optstring(L, 3, nullptr);
    const auto kind = ChecksumFromName(name);
    if (!kind || *kind == ChecksumKind::None)
        return luaL_argerror(L, 1, "unknown checksum");
    const auto order = orderName ? ByteOrderFromName(orderName) : std::optional<ByteOrder>(ByteOrder::Customary);
    if (!order)
        return luaL_argerror(L, 3, "little or big");
    char wire[8];
    int width = 0;
    {
        std::string out;
        AppendChecksum(out, *kind, *order);
        width = int(out.size());
        std::memcpy(wire, out.data(), out.size());
    }
    const uint32_t value = ComputeChecksum(*kind, data, size);
    // AppendChecksum of nothing gave the value of no bytes: the real one goes here.
    const bool little = ResolveOrder(*kind, *order) == ByteOrder::Little;
    for (int i = 0; i < width; ++i)
        wire[i] = char(value >> (8 * (little ? i : width - 1 - i)));
    lua_pushlstring(L, wire, size_t(width));
    lua_pushinteger(L, lua_Integer(value));
    return 2;
}

int LHex(lua_State *L)
{
    size_t size = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(luaL_checklstring(L, 1, &size));
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < size; ++i) {
        if (i)
            luaL_addchar(&b, ' ');
        luaL_addchar(&b, digits[p[i] >> 4]);
        luaL_addchar(&b, digits[p[i] & 15]);
    }
    luaL_pushresult(&b);
    return 1;
}

int LUnhex(lua_State *L)
{
    size_t size = 0;
    const char *p = luaL_checklstring(L, 1, &size);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int high = -1;
    for (size_t i = 0; i < size; ++i) {
        const char c = p[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        const int v = HexDigitValue(&p[i]);
        if (v < 0) {
            lua_pushnil(L);
            lua_pushfstring(L, "not a hex digit at %d", int(i) + 1);
            return 2;
        }
        if (high < 0) {
            high = v;
        } else {
            luaL_addchar(&b, char(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) {
        lua_pushnil(L);
        lua_pushstring(L, "odd number of hex digits");
        return 2;
    }
    luaL_pushresult(&b);
    return 1;
}

int LEncode(lua_State *L)
{
    luaL_checkstring(L, 1);
    int n = 0;
    {
        std::string bytes;
        if (!EncodeText(ToBytes(L, 1), bytes)) {
            n = Failure(L, NotShiftJis());
        } else {
            lua_pushlstring(L, bytes.data(), bytes.size());
            n = 1;
        }
    }
    return n;
}

int LLog(lua_State *L)
{
    const int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            luaL_addchar(&b, '\t');
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    size_t size = 0;
    const char *text = lua_tolstring(L, -1, &size);
    Impl::Log(ScriptOf(L), QString::fromUtf8(text, qsizetype(size)));
    return 0;
}

int LExit(lua_State *L)
{
    const lua_Integer code = luaL_optinteger(L, 1, 0);
    CScript *s = ScriptOf(L);
    Impl::AskExit(s, int(std::clamp<lua_Integer>(code, 0, 255)));
    if (Impl::IsMain(L, s)) {
        Impl::PassThrough(s, L);
        return lua_yield(L, 0);
    }
    // Deeper down the count hook ends it as soon as it may.
    return luaL_error(L, "exit");
}

int LCurrent(lua_State *L)
{
    CScript *s = ScriptOf(L);
    CCommSocket *entry = Impl::Current(s);
    if (!entry || !Impl::Table(s).Contains(entry)) {
        lua_pushnil(L);
        return 1;
    }
    Impl::PushEntry(L, s, Impl::Wrap(s, entry));
    return 1;
}

// load, loadfile and dofile take text only: a bytecode chunk can crash the state.
int LLoad(lua_State *L)
{
    // No environment given is not an environment of nil.
    const bool env = lua_gettop(L) >= 4;
    lua_settop(L, 4);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushliteral(L, "t");
    if (env)
        lua_pushvalue(L, 4);
    lua_call(L, env ? 4 : 3, LUA_MULTRET);
    return lua_gettop(L) - 4;
}

int LLoadFile(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    const bool env = !lua_isnone(L, 3);
    if (luaL_loadfilex(L, name, "t") != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (env) {
        lua_pushvalue(L, 3);
        if (!lua_setupvalue(L, -2, 1))
            lua_pop(L, 1);
    }
    return 1;
}

int DoFileDone(lua_State *L, int, lua_KContext) { return lua_gettop(L) - 1; }

int LDoFile(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, "t") != LUA_OK)
        return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, DoFileDone);
    return DoFileDone(L, 0, 0);
}

void Remove(lua_State *L, const char *library, std::initializer_list<const char *> names)
{
    lua_getglobal(L, library);
    for (const char *name : names) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

} // namespace

void CScriptApi::OpenLibraries(lua_State *L, CScript *script)
{
    InitControlCodeTable();
    static const luaL_Reg libraries[] = {
        {LUA_GNAME, luaopen_base},         {LUA_STRLIBNAME, luaopen_string}, {LUA_TABLIBNAME, luaopen_table},
        {LUA_MATHLIBNAME, luaopen_math},   {LUA_UTF8LIBNAME, luaopen_utf8},  {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_OSLIBNAME, luaopen_os},       {LUA_IOLIBNAME, luaopen_io},
    };
    for (const luaL_Reg &lib : libraries) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    // os keeps its clock and calendar; what runs programs, ends the process, touches
    // the environment or the process's locale goes, and so does io.popen.
    Remove(L, LUA_OSLIBNAME, {"execute", "exit", "getenv", "remove", "rename", "tmpname", "setlocale"});
    Remove(L, LUA_IOLIBNAME, {"popen"});
    lua_getglobal(L, "load");
    lua_pushcclosure(L, LLoad, 1);
    lua_setglobal(L, "load");
    lua_register(L, "loadfile", LLoadFile);
    lua_register(L, "dofile", LDoFile);
    lua_register(L, "print", LLog);
    lua_getglobal(L, LUA_COLIBNAME);
    lua_pushcfunction(L, LCoResume);
    lua_setfield(L, -2, "resume");
    lua_pop(L, 1);
    if (luaL_dostring(L, kWrap) != LUA_OK)
        lua_pop(L, 1);

    static const luaL_Reg methods[] = {
        {"send", LSend},   {"send_bytes", LSendBytes}, {"expect", LExpect}, {"read", LRead},
        {"close", LClose}, {"accept", LAccept},        {nullptr, nullptr},
    };
    luaL_newmetatable(L, kEntryMeta);
    luaL_newlib(L, methods);
    lua_pushcclosure(L, LEntryIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, LEntryToString);
    lua_setfield(L, -2, "__tostring");
    lua_pop(L, 1);

    static const luaL_Reg functions[] = {
        {"connect", LConnect}, {"listen", LListen}, {"sleep", LSleep}, {"checksum", LChecksum},
        {"hex", LHex},         {"unhex", LUnhex},   {"encode", LEncode}, {"log", LLog},
        {"exit", LExit},       {"current", LCurrent}, {nullptr, nullptr},
    };
    luaL_newlib(L, functions);
    lua_createtable(L, int(Impl::Args(script).size()), 1);
    PushQString(L, Impl::Path(script));
    lua_rawseti(L, -2, 0);
    for (qsizetype i = 0; i < Impl::Args(script).size(); ++i) {
        PushQString(L, Impl::Args(script).at(i));
        lua_rawseti(L, -2, lua_Integer(i) + 1);
    }
    lua_setfield(L, -2, "args");
    lua_setglobal(L, "lumox");
}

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

QString CScriptApi::ErrorText(lua_State *co)
{
    QString message;
    if (const char *text = lua_tostring(co, -1))
        message = QString::fromUtf8(text);
    else
        message = QStringLiteral("(error object is a %1 value)").arg(QString::fromUtf8(luaL_typename(co, -1)));
    // An error raised in a C function (a bad argument, no memory) has no place of its
    // own: it is the line of the script that called it.
    lua_Debug ar;
    for (int level = 0; lua_getstack(co, level, &ar); ++level) {
        if (!lua_getinfo(co, "Sl", &ar) || ar.currentline <= 0)
            continue;
        const QString where = QString::fromUtf8(ar.short_src);
        if (!message.startsWith(where + u':'))
            message = QStringLiteral("%1:%2: %3").arg(where).arg(ar.currentline).arg(message);
        break;
    }
    return message;
}
