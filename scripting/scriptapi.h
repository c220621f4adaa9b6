#pragma once
// The lumox library a script sees, the standard libraries it may use, and the calls that
// wait. Internal to CScript.
#include <QString>

struct lua_State;
class CScript;
struct CScriptWait;

struct CScriptApi {
    // The allowed standard libraries (no os.execute, io.popen, os.exit, C modules or
    // bytecode) and the lumox table.
    static void OpenLibraries(lua_State *L, CScript *script);
    // The results of a finished wait pushed onto the script's coroutine: their count, or
    // -1 while it still waits.
    static int CheckWait(CScript *script, CScriptWait &wait);
    // "FILE:LINE: reason" of the error on top of the failed coroutine's stack.
    static QString ErrorText(lua_State *co);
};
