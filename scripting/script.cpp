/*
 * Runs one Lua script as a coroutine on the Qt event loop. Start loads the source and Wake arms a
 * zero timer; its Step checks the current wait, if there is one, and calls Resume, which runs Lua
 * until it ends, waits or is suspended by the count hook. The socket table's signals and
 * EntryReceived keep the script's entries up to date and wake it when its wait may be over. Apart
 * from destruction, endings go through Finish, which closes the Lua state and emits Finished once.
 */
#include "scripting/script.h"

#include "history/recvrecord.h"
#include "history/recvstore.h"
#include "platform/regularfile.h"
#include "scripting/scriptapi.h"
#include "scripting/scriptentry.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

// How long a script computes before the event loop gets its turn, and how often the
// count hook looks at the clock.
constexpr int64_t kSliceNs = 5'000'000;
constexpr int kHookInstructions = 1000;

// The steady clock does not jump when the system time is set, so a slice keeps its length.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CScript::CScript(CSocketTable &table, const QString &path, const QStringList &args, QObject *parent)
    : QObject(parent), m_table(table), m_strPath(path), m_args(args)
{
    m_wake.setSingleShot(true);
    // At interval 0 the timer fires on the next turn of the event loop, so a signal handler that
    // calls Wake does not run Lua inside itself.
    m_wake.setInterval(0);
    connect(&m_wake, &QTimer::timeout, this, &CScript::Step);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_pWait)
            return;
        m_pWait->timedOut = true;
        Step();
    });
    connect(&m_table, &CSocketTable::Added, this, &CScript::EntryAdded);
    connect(&m_table, &CSocketTable::Removed, this, &CScript::EntryRemoved);
    connect(&m_table, &CSocketTable::SendFinished, this, [this](CCommSocket *entry, qint64) {
        if (m_pWait && m_pWait->kind == CScriptWait::Close && m_pWait->target && m_pWait->target->entry == entry)
            Wake();
    });
    connect(&m_table, &CSocketTable::Problem, this,
            [this](const QString &, const QString &line) { m_strLastProblem = line; });
}

CScript::~CScript()
{
    // No Finished is emitted here. Closing in the destructor's body matters: lua_close frees
    // through Allocate, which still uses the members.
    CloseState();
}

// Lua's allocator: a new size of 0 frees, others reallocate. The cap is tested against the total
// to come: with 100 bytes used, a block growing from 10 to 30 is tested as 120. Shrinking is
// exempt, because Lua assumes that it cannot fail.
void *CScript::Allocate(void *ud, void *ptr, size_t osize, size_t nsize)
{
    auto *self = static_cast<CScript *>(ud);
    // For a new block Lua passes an object type in osize, not a size, so it must not be counted.
    const size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        self->m_nMemoryUsed -= old;
        return nullptr;
    }
    // The cap holds while the script runs; what the host pushes between two runs (a
    // result, an entry) must never fail outside a protected call.
    if (self->m_bInResume && nsize > old && self->m_nMemoryUsed - old + nsize > self->m_nMemoryCap)
        return nullptr;
    void *p = std::realloc(ptr, nsize);
    // When realloc fails the old block lives on, so the count stays as it was.
    if (p)
        self->m_nMemoryUsed = self->m_nMemoryUsed - old + nsize;
    return p;
}

void CScript::CountHook(lua_State *L, lua_Debug *)
{
    // Lua copies the main thread's extra space into each new thread, so this works in coroutines
    // the script makes too.
    CScript *self = *static_cast<CScript **>(lua_getextraspace(L));
    const bool canYield = self->CanYieldToLoop(L);
    if (self->m_bStopAsked || self->m_bExitAsked) {
        if (canYield) {
            // Records the thread the hook suspended; Resume clears it before the next run.
            self->m_pPassThrough = L;
            lua_yield(L, 0);
            return;
        }
        // Where a yield is impossible an error unwinds the script. A pcall may catch it, but the
        // flag stays set, so a later hook call acts again.
        luaL_error(L, "%s", self->m_bExitAsked ? "exit" : "stopped");
        return;
    }
    if (canYield && NowNs() - self->m_nSliceStartNs > kSliceNs) {
        self->m_pPassThrough = L;
        lua_yield(L, 0);
    }
}

// Works once, from Ready. On failure Finished is emitted before this returns false, so listeners
// must be connected beforehand.
bool CScript::Start()
{
    if (m_nState != State::Ready)
        return false;
    m_nState = State::Running;
    QByteArray source;
    switch (ReadRegularFile(m_strPath, source)) {
    case FileRead::Read:
        break;
    case FileRead::Missing:
        Fail(QCoreApplication::translate("CScript", "%1: ファイルがありません").arg(m_strPath));
        return false;
    case FileRead::NotRegular:
        Fail(QCoreApplication::translate("CScript", "%1: 通常のファイルではありません").arg(m_strPath));
        return false;
    case FileRead::Failed:
        Fail(QCoreApplication::translate("CScript", "%1: 読めません").arg(m_strPath));
        return false;
    }
    // A byte-order mark and a "#!" line are not Lua; the line stays, so line numbers do.
    if (source.startsWith("\xEF\xBB\xBF"))
        source.remove(0, 3);
    if (source.startsWith('#')) {
        const qsizetype eol = source.indexOf('\n');
        source.remove(0, eol < 0 ? source.size() : eol);
    }
    if (!OpenState()) {
        Fail(QCoreApplication::translate("CScript", "%1: スクリプトの状態を作れません").arg(m_strPath));
        return false;
    }
    // The leading '@' tells Lua that the chunk name is a file name, which its messages then show
    // with the line number.
    const QByteArray chunk = '@' + QFile::encodeName(m_strPath);
    // Mode "t" accepts source text only, not precompiled chunks. The loaded function stays on
    // m_co's stack, where the first Resume calls it.
    if (luaL_loadbufferx(m_co, source.constData(), size_t(source.size()), chunk.constData(), "t") != LUA_OK) {
        Fail(QString::fromUtf8(lua_tostring(m_co, -1)));
        return false;
    }
    Wake();
    return true;
}

bool CScript::OpenState()
{
    m_L = lua_newstate(&CScript::Allocate, this);
    if (!m_L)
        return false;
    *static_cast<CScript **>(lua_getextraspace(m_L)) = this;
    // A new Lua thread inherits the hook and the extra space from the main one, so both are set
    // before lua_newthread.
    lua_sethook(m_L, &CScript::CountHook, LUA_MASKCOUNT, kHookInstructions);
    CScriptApi::OpenLibraries(m_L, this);
    m_co = lua_newthread(m_L);
    // Kept from the collector in the registry.
    lua_rawsetp(m_L, LUA_REGISTRYINDEX, this);
    return true;
}

void CScript::CloseState()
{
    if (!m_L)
        return;
    lua_close(m_L);
    m_L = nullptr;
    m_co = nullptr;
    for (auto &e : m_entries)
        e->ref = -1;
}

void CScript::Fail(const QString &message)
{
    m_strError = message;
    Finish(kExitError);
}

void CScript::Finish(int status)
{
    if (m_nState == State::Ended)
        return;
    // Set before anything else, so that a Stop or Finish coming from a Finished handler does
    // nothing.
    m_nState = State::Ended;
    m_nExit = status;
    ClearWait();
    m_wake.stop();
    CloseState();
    emit Finished(status);
}

void CScript::Stop()
{
    if (m_nState == State::Ended)
        return;
    // Closing the state under a running lua_resume would free what it is using. The flag is picked
    // up by the count hook, or by Resume when Lua returns.
    if (m_bInResume) {
        m_bStopAsked = true;
        return;
    }
    Finish(kExitStopped);
}

void CScript::Wake()
{
    // Several wakes before the timer fires make one Step.
    if (m_nState == State::Running && !m_wake.isActive())
        m_wake.start();
}

void CScript::Step()
{
    if (m_nState != State::Running || m_bInResume)
        return;
    int nargs = 0;
    if (m_pWait) {
        // Negative means that the wait goes on, and it is kept with its deadline. Otherwise this
        // is the number of results to hand to the script.
        nargs = CheckWait();
        if (nargs < 0)
            return;
        ClearWait();
    }
    Resume(nargs);
}

void CScript::ClearWait()
{
    m_pWait.reset();
    m_deadline.stop();
}

// A yield must reach the host through each coroutine in between. If m_co resumes A and A resumes
// B, B can yield only as the innermost thread and only if both resumers could yield too. Inside a
// table.sort comparison, for instance, Lua allows no yield.
bool CScript::CanYieldToLoop(lua_State *L) const
{
    if (L == m_co)
        return lua_isyieldable(L);
    if (m_nested.empty() || m_nested.back().thread != L || !lua_isyieldable(L))
        return false;
    return std::all_of(m_nested.begin(), m_nested.end(), [](const Nested &n) { return n.resumerYields; });
}

void CScript::Resume(int nargs)
{
    // A wait in a coroutine the script made has its results there; the coroutines
    // between are resumed with none.
    if (m_pWaitThread && m_pWaitThread != m_co) {
        // The count is left for the waiting thread to collect, while m_co itself is resumed with
        // nothing.
        m_nWaitResults = nargs;
        nargs = 0;
    } else {
        m_pWaitThread = nullptr;
    }
    m_pPassThrough = nullptr;
    m_bInResume = true;
    m_nSliceStartNs = NowNs();
    int results = 0;
    const int status = lua_resume(m_co, nullptr, nargs, &results);
    m_bInResume = false;
    if (status == LUA_YIELD) {
        // Yielded values are not used, and they must be off the stack before arguments for the
        // next resume are pushed.
        lua_pop(m_co, results);
        // An exit wins over a stop. Finish clears the wait and ends the state, so the check
        // further down does not wake a finished script.
        if (m_bExitAsked)
            Finish(m_nExit);
        else if (m_bStopAsked)
            Finish(kExitStopped);
        else if (!m_pWait)
            Wake(); // the count hook: the event loop's turn, then on
        else if (m_pWait->timeoutMs >= 0)
            m_deadline.start(m_pWait->timeoutMs);
        // A wait that is already over (bytes came while the call was made) ends now.
        if (m_pWait && m_nState == State::Running)
            Wake();
        return;
    }
    // A script that caught the hook's error and returned normally still ends with the status it
    // asked for.
    if (status == LUA_OK) {
        Finish(m_bExitAsked ? m_nExit : 0);
        return;
    }
    // The hook's "exit" and "stopped" errors arrive here as well; the flags keep them from being
    // reported as script errors.
    if (m_bExitAsked) {
        Finish(m_nExit);
        return;
    }
    if (m_bStopAsked) {
        Finish(kExitStopped);
        return;
    }
    Fail(CScriptApi::ErrorText(m_co));
}

int CScript::CheckWait()
{
    return CScriptApi::CheckWait(this, *m_pWait);
}

CScriptEntry *CScript::Find(CCommSocket *entry) const
{
    const auto it = m_byEntry.find(entry);
    return it == m_byEntry.end() ? nullptr : it->second;
}

// One wrapper per socket entry. Kind, port and peer are copied because the entry pointer becomes
// null when the socket is removed, while the wrapper stays.
CScriptEntry *CScript::Wrap(CCommSocket *entry)
{
    if (CScriptEntry *known = Find(entry))
        return known;
    auto e = std::make_unique<CScriptEntry>();
    e->entry = entry;
    e->kind = entry->GetKind();
    e->localPort = entry->GetLocalPort();
    e->peer = entry->GetHostIp();
    // The vector holds unique_ptrs, so its growth moves the owners and not the wrapper; raw
    // pointers in m_byEntry and in waits stay valid.
    CScriptEntry *raw = e.get();
    m_entries.push_back(std::move(e));
    m_byEntry[entry] = raw;
    return raw;
}

void CScript::EntryAdded(CCommSocket *entry)
{
    if (m_nState != State::Running || (entry->GetKind() != TcpAccept && entry->GetKind() != TlsAccept))
        return;
    // A connection to one of the script's servers waits for accept, its bytes kept.
    for (const auto &e : m_entries) {
        if (e->entry && IsListeningKind(e->kind) && e->localPort == entry->GetLocalPort()) {
            CScriptEntry *server = e.get();
            Wrap(entry); // m_entries grows: e is not to be used past here
            server->accepted.push_back(entry);
            if (m_pWait && m_pWait->kind == CScriptWait::Accept && m_pWait->target == server)
                Wake();
            return;
        }
    }
}

void CScript::EntryRemoved(CCommSocket *entry)
{
    CScriptEntry *e = Find(entry);
    if (!e)
        return;
    m_byEntry.erase(entry);
    // The script may still hold this wrapper; a null entry marks it as gone.
    e->entry = nullptr;
    for (const auto &other : m_entries)
        std::erase(other->accepted, entry);
    if (m_pWait && m_pWait->target == e)
        Wake();
}

// Copies what the history gained since from into the entry's own buffer, split as it arrived, then
// wakes a wait on that entry.
void CScript::EntryReceived(CCommSocket *entry, qint64 from, int count)
{
    CScriptEntry *e = m_nState == State::Running ? Find(entry) : nullptr;
    if (!e || count < 0)
        return;
    // A batch of datagrams tells the last one's length: the history has them all.
    const CRecvHistory &history = entry->RecvHistory();
    const int64_t total = history.Size() - from;
    if (total <= 0)
        return;
    std::string bytes;
    history.Read(from, total, bytes);
    // Each datagram is a read of its own.
    const CRecvStore &store = history.StoreRef();
    std::vector<int64_t> lengths;
    int64_t seen = 0;
    // Record lengths are gathered from the newest back until they cover total. With 700 new bytes
    // and last records of 500 and 300, this stores 300, then 400, the older record being clipped
    // to what is new.
    for (int64_t i = store.RecordCount() - 1; i >= 0 && seen < total; --i) {
        RecvRecord r;
        store.ReadRecords(i, 1, &r);
        lengths.push_back(std::min<int64_t>(r.length, total - seen));
        seen += lengths.back();
    }
    // Bytes that no record covers are the oldest ones, so they go last here and are appended first
    // below.
    if (seen < total)
        lengths.push_back(total - seen);
    size_t at = 0;
    // Walking backwards restores arrival order: in the example 400 bytes are appended, then 300.
    for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) {
        e->Append(bytes.data() + at, size_t(*it));
        at += size_t(*it);
    }
    if (m_pWait && m_pWait->target == e)
        Wake();
}
