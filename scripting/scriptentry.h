#pragma once
// What a script keeps of an entry it drives: the bytes received since its read position
// (its own copy: the runner empties histories as it writes them out, and the user may
// clear them), where each read ended, and, for a server, the connections not yet taken.
#include "sockets/expectsearch.h"

#include <QString>

#include <algorithm>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class CCommSocket;

struct CScriptEntry {
    CCommSocket *entry = nullptr; // null once the table destroyed it
    int ref = -1;                 // the Lua object's registry reference
    int32_t kind = 0;
    std::string peer;
    uint32_t localPort = 0;
    // Received bytes from absolute offset base on; the read position is absolute too.
    std::string bytes;
    int64_t base = 0;
    int64_t position = 0;
    std::deque<int64_t> readEnds; // absolute ends of reads past the position
    std::deque<CCommSocket *> accepted;

    int64_t End() const { return base + int64_t(bytes.size()); }
    void Append(const char *data, size_t count);
    // Moves the read position; what lies before it is dropped now and then.
    void Consume(int64_t to);
};

struct CScriptWait {
    enum Kind { Sleep, Expect, Read, Accept, Resolve, Connect, Close };
    Kind kind = Sleep;
    CScriptEntry *target = nullptr;
    std::unique_ptr<CExpectSearch> search;
    int64_t searchFrom = 0; // absolute: the search's stream offset 0
    int64_t fedTo = 0;      // absolute: the bytes fed to the search so far
    bool timedOut = false;
    bool done = false; // resolved, or connected
    bool found = false;
    std::string address, name, serverName;
    int32_t openKind = 0;
    uint32_t localPort = 0, hostPort = 0;
    bool insecure = false;
    std::string caFile;
    int timeoutMs = -1;
};
