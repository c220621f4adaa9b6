#pragma once
// One Lua script run against a socket table: its state, its coroutine and what it waits
// for. Calls that look blocking (expect, read, accept, sleep, connect) yield the
// coroutine; the event loop resumes it when what it waits for came or timed out. A
// script that computes without calling one is yielded by a count hook every few
// milliseconds, so it never holds the event loop and Stop always ends it.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct lua_State;
class CCommSocket;
class CSocketTable;
struct CScriptEntry;
struct CScriptWait;

class CScript : public QObject
{
    Q_OBJECT
public:
    enum class State { Ready, Running, Ended };
    // Said by ExitStatus: the script ran to its end (0), called lumox.exit(code), failed
    // (1), or was stopped.
    static constexpr int kExitError = 1;
    static constexpr int kExitStopped = -1;
    static constexpr size_t kDefaultMemoryCap = size_t(256) << 20;

    // The owner feeds received bytes through EntryReceived (the table's Received, or the
    // runner's own tap when it empties the histories as it writes them out).
    CScript(CSocketTable &table, const QString &path, const QStringList &args, QObject *parent = nullptr);
    ~CScript() override;

    // What lumox.current() gives; none by default.
    void SetCurrentEntry(std::function<CCommSocket *()> current) { m_current = std::move(current); }
    void SetMemoryCap(size_t bytes) { m_nMemoryCap = bytes; }

    // Reads and compiles the file, then runs it from the event loop. False, with the
    // error (also Error()) and Finished, when it cannot be loaded.
    bool Start();
    // Ends the script where it waits; its entries stay. Finished follows.
    void Stop();

    State GetState() const { return m_nState; }
    const QString &Path() const { return m_strPath; }
    const QStringList &Args() const { return m_args; }
    int ExitStatus() const { return m_nExit; }
    // "FILE:LINE: reason" of a failed script; empty otherwise.
    const QString &Error() const { return m_strError; }
    // Bytes the script's state holds now.
    size_t MemoryUsed() const { return m_nMemoryUsed; }

    void EntryReceived(CCommSocket *entry, qint64 from, int count);

signals:
    // A line of lumox.log or print.
    void Log(const QString &line);
    void Finished(int status);

private:
    friend struct CScriptApi;
    friend struct CScriptApiImpl;

    static void *Allocate(void *ud, void *ptr, size_t osize, size_t nsize);
    static void CountHook(lua_State *L, struct lua_Debug *ar);
    bool OpenState();
    void Fail(const QString &message);
    void Finish(int status);
    void CloseState();
    // Resumes the coroutine from the event loop, after the handler that woke it.
    void Wake();
    void Step();
    void Resume(int nargs);
    // Pushes the waited-for call's results onto the coroutine when it is over; their
    // count, or -1 while it still waits.
    int CheckWait();
    void ClearWait();

    // Whether a call on L may go back to the event loop: L is the script's coroutine, or
    // the innermost of those it resumed, each resumer able to yield too.
    bool CanYieldToLoop(lua_State *L) const;

    CScriptEntry *Wrap(CCommSocket *entry);
    CScriptEntry *Find(CCommSocket *entry) const;
    void EntryAdded(CCommSocket *entry);
    void EntryRemoved(CCommSocket *entry);

    CSocketTable &m_table;
    QString m_strPath;
    QStringList m_args;
    std::function<CCommSocket *()> m_current;
    size_t m_nMemoryCap = kDefaultMemoryCap;
    size_t m_nMemoryUsed = 0;
    lua_State *m_L = nullptr;
    lua_State *m_co = nullptr;
    State m_nState = State::Ready;
    int m_nExit = 0;
    QString m_strError;
    bool m_bInResume = false;
    bool m_bStopAsked = false;
    bool m_bExitAsked = false;
    int64_t m_nSliceStartNs = 0;
    QTimer m_wake;
    QTimer m_deadline;
    std::unique_ptr<CScriptWait> m_pWait;
    // Coroutines the script resumed, innermost last: a yield to the event loop passes
    // through each of them, and the wait's results go to the one that waits.
    struct Nested {
        lua_State *thread;
        bool resumerYields;
    };
    std::vector<Nested> m_nested;
    lua_State *m_pPassThrough = nullptr; // the thread now yielding to the event loop
    lua_State *m_pWaitThread = nullptr;
    int m_nWaitResults = 0;
    QString m_strLastProblem;
    std::vector<std::unique_ptr<CScriptEntry>> m_entries;
    std::map<const CCommSocket *, CScriptEntry *> m_byEntry;
};
