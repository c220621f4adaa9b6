#pragma once
// The owner of every socket entry: it opens, holds and destroys them, and tells whoever
// listens what happened to them. The window and the command-line runner each decide what
// a signal means to them; nothing here knows either of them.
#include "sockets/commsocket.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CClosedCapture;

class CSocketTable : public QObject
{
    Q_OBJECT
public:
    // Every history of its entries counts against budget.
    explicit CSocketTable(std::shared_ptr<CHistoryBudget> budget, QObject *parent = nullptr);
    // Destroys every entry still held, without a signal.
    ~CSocketTable() override;

    // Opens an entry of a kind and holds it; null after the open's Problem. hostIp is
    // an address text; hostPc the name shown beside it.
    // options: what TLS and multicast entries are opened with; serverName: the host as
    // typed, which a TLS client's server must be named.
    CCommSocket *Open(SocketKind kind, uint32_t localPort, uint32_t hostPort, const std::string &hostIp,
                      const std::string &hostPc, const SocketOptions &options = SocketOptions(),
                      const std::string &serverName = std::string());
    // The same with an entry made by the caller (a kind of its own); its open problems
    // are told through Problem like any other.
    CCommSocket *Open(std::unique_ptr<CCommSocket> entry, SocketKind kind, uint32_t localPort, uint32_t hostPort,
                      const std::string &hostIp, const std::string &hostPc,
                      const SocketOptions &options = SocketOptions(), const std::string &serverName = std::string());
    // False, after Problem with the port message, when a port does not fit 16 bits.
    bool CheckPortNo(uint32_t port);
    // Holds an entry opened elsewhere; Added follows. Null entries are refused.
    CCommSocket *Add(std::unique_ptr<CCommSocket> entry);
    // Removed, then the entry is destroyed. Entries the table does not hold are left alone.
    void Destroy(CCommSocket *entry);
    // Destroys every entry, each with its Removed.
    void DestroyAll();

    // What an entry made for the table is to be given.
    const std::shared_ptr<CHistoryBudget> &Budget() const { return m_budget; }

    int Count() const { return int(m_entries.size()); }
    // In the order they were added; null out of range.
    CCommSocket *At(int index) const;
    bool Contains(const CCommSocket *entry) const;
    // The first entry of the kind in the order they were added, or null.
    CCommSocket *FindKind(SocketKind kind) const;

    // The entry's connection ended: Removed, its history and send text kept as a closed
    // capture when captures are kept, then the entry is destroyed.
    void Closed(CCommSocket *entry);
    // What TCP Accept and TCP Client entries received, and the text the user prepared for
    // them, is kept when their connection ends (not when they are destroyed otherwise) as
    // closed captures: the newest kMaxCaptures, not counting those whose send text is
    // modified, which are never dropped. The next connection to the same peer added takes
    // the newest such capture's send text over; a capture kept for its text alone then goes.
    // Off until asked for: a window keeps them, the command line does not.
    void SetKeepClosedCaptures(bool keep) { m_bKeepCaptures = keep; }
    bool KeepsClosedCaptures() const { return m_bKeepCaptures; }
    // Whether the entries' histories keep what they send and where their connections
    // begin and end, beside what they receive (on unless turned off).
    void SetRecordSent(bool record) { m_bRecordSent = record; }
    bool RecordsSent() const { return m_bRecordSent; }
    static constexpr int kMaxCaptures = 16;
    int CaptureCount() const { return int(m_captures.size()); }
    // Oldest first; null out of range.
    std::shared_ptr<const CClosedCapture> CaptureAt(int index) const;
    bool HasCapture(const CClosedCapture *capture) const;
    // Its history goes once nobody reads it any more.
    void DiscardCapture(const CClosedCapture *capture);

    // The entry must not read now (the histories have no room left): it reads again when
    // they have. ReadsHeldChanged says when the first entry stops and when all go on.
    void HoldRead(CCommSocket *entry);
    bool IsReadHeld(const CCommSocket *entry) const;
    bool ReadsHeld() const { return !m_held.empty(); }
    // The held entries read now if the budget lets them, without waiting for the next
    // check.
    void ReleaseHeld() { CheckHeld(); }

signals:
    void Added(CCommSocket *entry);
    // The entry still exists; it is destroyed when the signal returns.
    void Removed(CCommSocket *entry);
    // Something shown of the entry changed: its row is to be redrawn.
    void Changed(CCommSocket *entry);
    // A read is about to be made; listeners may still change what the entry holds.
    void Receiving(CCommSocket *entry);
    // count bytes (or the read's error result) were taken into the entry's history from
    // raw offset on.
    void Received(CCommSocket *entry, qint64 offset, int count);
    // The entry's conversation grew by something it sent or a connection mark.
    void ConversationGrew(CCommSocket *entry);
    // Every queued byte of a stream send went (unsent 0), or the connection ended with
    // unsent bytes still waiting.
    void SendFinished(CCommSocket *entry, qint64 unsent);
    // A stream send under way: gone of the queued bytes have been written so far.
    void SendProgress(CCommSocket *entry, qint64 gone, qint64 queued);
    // Byte 8 of every read, the TTL of an IPv4 header: a ping tool awaiting a reply takes
    // the next read on any entry as it.
    void PingReply(CCommSocket *entry, int ttl);
    // A closed capture was added or discarded.
    void CapturesChanged();
    // The oldest capture goes to make room for a new one; it is discarded when the signal
    // returns.
    void CaptureDropped(const CClosedCapture *capture);
    void ReadsHeldChanged(bool held);
    // The kernel dropped datagrams of the entry that came while it could not read them:
    // total since the entry opened.
    void DatagramsDropped(CCommSocket *entry, qint64 total);
    // Something failed that the user must be told: text as the window's box says it, line
    // as a console prints it (what failed, on what, and why). It may come from inside an
    // entry's handler (CCommSocket::InEventHandler), after the entry is gone.
    void Problem(const QString &text, const QString &line);

private:
    std::unique_ptr<CCommSocket> Take(CCommSocket *entry);
    void HandOverSendText(CCommSocket *entry);
    void CheckHeld();

    std::shared_ptr<CHistoryBudget> m_budget;
    std::vector<std::unique_ptr<CCommSocket>> m_entries;
    std::vector<std::shared_ptr<CClosedCapture>> m_captures;
    bool m_bKeepCaptures = false;
    bool m_bRecordSent = true;
    std::vector<CCommSocket *> m_held;
    QTimer m_holdTimer;
};
