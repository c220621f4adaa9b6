#pragma once
// The owner of every socket entry: it opens, holds and destroys them, and tells whoever
// listens what happened to them. The window and the command-line runner each decide what
// a signal means to them; nothing here knows either of them.
#include "sockets/commsocket.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSocketTable : public QObject
{
    Q_OBJECT
public:
    explicit CSocketTable(QObject *parent = nullptr);
    // Destroys every entry still held, without a signal.
    ~CSocketTable() override;

    // Opens an entry of a kind and holds it; null after the open's own message. hostIp is
    // an address text; hostPc the name shown beside it.
    // options: what TLS and multicast entries are opened with; serverName: the host as
    // typed, which a TLS client's server must be named.
    CCommSocket *Open(SocketKind kind, uint32_t localPort, uint32_t hostPort, const std::string &hostIp,
                      const std::string &hostPc, const SocketOptions &options = SocketOptions(),
                      const std::string &serverName = std::string());
    // Holds an entry opened elsewhere; Added follows. Null entries are refused.
    CCommSocket *Add(std::unique_ptr<CCommSocket> entry);
    // Removed, then the entry is destroyed. Entries the table does not hold are left alone.
    void Destroy(CCommSocket *entry);
    // Destroys every entry, each with its Removed.
    void DestroyAll();

    int Count() const { return int(m_entries.size()); }
    // In the order they were added; null out of range.
    CCommSocket *At(int index) const;
    bool Contains(const CCommSocket *entry) const;
    // The first entry of the kind in the order they were added, or null.
    CCommSocket *FindKind(SocketKind kind) const;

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
    // Every queued byte of a stream send went (unsent 0), or the connection ended with
    // unsent bytes still waiting.
    void SendFinished(CCommSocket *entry, qint64 unsent);
    // A stream send under way: gone of the queued bytes have been written so far.
    void SendProgress(CCommSocket *entry, qint64 gone, qint64 queued);
    // Byte 8 of every read, the TTL of an IPv4 header: a ping tool awaiting a reply takes
    // the next read on any entry as it.
    void PingReply(CCommSocket *entry, int ttl);

private:
    std::vector<std::unique_ptr<CCommSocket>> m_entries;
};
