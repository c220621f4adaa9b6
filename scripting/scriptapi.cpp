#include "scripting/scriptapi.h"

#include "codecs/escapeencoder.h"
#include "platform/cp932.h"
#include "scripting/scriptlua.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>

#include <cstring>

namespace ScriptLua {

using Impl = CScriptApiImpl;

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

} // namespace ScriptLua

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

using namespace ScriptLua;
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

void ScriptLua::OpenCoroutines(lua_State *L)
{
    lua_getglobal(L, LUA_COLIBNAME);
    lua_pushcfunction(L, LCoResume);
    lua_setfield(L, -2, "resume");
    lua_pop(L, 1);
    if (luaL_dostring(L, kWrap) != LUA_OK)
        lua_pop(L, 1);
}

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
    OpenCoroutines(L);
    // print goes to the script's log, as lumox.log does.
    OpenLumox(L, script);
    lua_getglobal(L, "lumox");
    lua_getfield(L, -1, "log");
    lua_setglobal(L, "print");
    lua_pop(L, 1);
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
