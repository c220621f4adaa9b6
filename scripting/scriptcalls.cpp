// The functions of the lumox table and the methods of its entries.
#include "codecs/checksum.h"
#include "codecs/escapeencoder.h"
#include "platform/cp932.h"
#include "scripting/scriptlua.h"
#include "sockets/closedcapture.h"
#include "sockets/commsocket.h"
#include "sockets/resolve.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>

#include <cstring>

namespace {

using namespace ScriptLua;
using Impl = CScriptApiImpl;

constexpr int kConnectTimeoutMs = 10000;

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

} // namespace

void ScriptLua::OpenLumox(lua_State *L, CScript *script)
{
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
