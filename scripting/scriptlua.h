#pragma once
// What the functions of the lumox library share: CScript's insides, the entry objects,
// and small helpers. Internal to the scripting library.
//
// Lua raises its errors (and yields) with longjmp: a function calling one must hold no
// object with a destructor at that point, so arguments are checked first and objects
// live in blocks that end before the error or yield.
#include "scripting/script.h"
#include "scripting/scriptentry.h"

#include <QString>

#include <lua.hpp>

#include <string>

namespace ScriptLua {

constexpr const char *kEntryMeta = "lumox.entry";

CScript *ScriptOf(lua_State *L);
void PushQString(lua_State *L, const QString &text);
// nil and the reason: 2 results.
int Failure(lua_State *L, const QString &reason);
std::string ToBytes(lua_State *L, int index);
// Optional fields of an options table.
bool OptBool(lua_State *L, int table, const char *field, bool def);
lua_Integer OptInt(lua_State *L, int table, const char *field, lua_Integer def);
std::string OptString(lua_State *L, int table, const char *field);
// A time-out given alone or as the table's "timeout"; -1: none.
int OptTimeout(lua_State *L, int table, int def);
// UTF-8 escape text to the bytes a send of it puts on the wire; false when a character
// has no Shift-JIS form.
bool EncodeText(const std::string &utf8, std::string &out);
QString NotShiftJis();
QString ClosedText();
QString ErrnoText(int error);
// Raises an error when a call on L cannot go back to the event loop.
void CheckCanWait(lua_State *L, const char *what);
void CloseEntry(CScript *s, CScriptEntry *e);
bool PushMatch(lua_State *L, CScriptWait &w);
bool PushRead(lua_State *L, CScriptEntry *e);
// The lumox table, the entries' metatable, and coroutine.resume and wrap.
void OpenLumox(lua_State *L, CScript *script);
void OpenCoroutines(lua_State *L);

} // namespace ScriptLua

// Everything that touches CScript's insides.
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
        luaL_setmetatable(L, ScriptLua::kEntryMeta);
        lua_pushvalue(L, -1);
        e->ref = luaL_ref(L, LUA_REGISTRYINDEX);
        (void)s;
    }

    static CScriptEntry *CheckEntry(lua_State *L, int index)
    {
        return *static_cast<CScriptEntry **>(luaL_checkudata(L, index, ScriptLua::kEntryMeta));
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
