#pragma once
// One open socket of any kind with what the user sees of it: addresses, counters,
// every received byte (with the text of each display mode drawn from it), and its
// send text.
#include "history/recvhistory.h"
#include "platform/asyncsocket.h"
#include "sockets/sendqueue.h"
#include "sockets/sendtext.h"
#include "sockets/socketoptions.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <sys/socket.h>
#include <string>
#include <vector>

class CSocketTable;
class QTimer;

enum SocketKind : int32_t {
    TcpServer = 0,
    TcpClient = 1,
    UdpSocket = 2,
    Broadcast = 3,
    TcpAccept = 4,
    PingSocket = 5,
    TlsServer = 6,
    TlsClient = 7,
    TlsAccept = 8,
    TcpRelay = 9,
    TlsRelay = 10,
    UdpRelay = 11,
    RelayPair = 12, // one relayed connection: the client's and the relay's to the server
};

// A listening kind: never current, never receives.
inline bool IsListeningKind(int32_t kind) { return kind == TcpServer || kind == TlsServer || kind == TcpRelay || kind == TlsRelay; }
// The relay kinds pass what they receive on; they do not echo.
inline bool IsRelayKind(int32_t kind) { return kind >= TcpRelay && kind <= RelayPair; }

class CCommSocket : public CAsyncSocket
{
public:
    // An entry alone, with a history budget of its own.
    CCommSocket();
    // An entry whose history counts against budget (a table's entries share theirs).
    explicit CCommSocket(std::shared_ptr<CHistoryBudget> budget);
    explicit CCommSocket(const CCommSocket &listener); // for the accept handler only
    ~CCommSocket() override;

    // The table holding (or opening) the entry, or null before it is added to one.
    CSocketTable *Table() const { return m_pTable; }

    SocketKind GetKind() const { return m_nKind; }
    static const char *KindName(int32_t kind);
    const std::string &GetLocalIp() const { return m_strLocalIp; }
    const std::string &GetHostIp() const { return m_strHostIp; }
    const std::string &GetHostPc() const { return m_strHostPc; }
    uint32_t GetLocalPort() const { return m_nLocalPort; }
    uint32_t GetHostPort() const { return m_nHostPort; }
    void SetHostPc(const std::string &name) { m_strHostPc = name; }
    void SetHostIp(const std::string &ip) { m_strHostIp = ip; }
    void SetHostPort(uint32_t port) { m_nHostPort = port; }
    bool UpdateSockName();
    bool UpdatePeerName();
    void ClearRecvData();
    // Empties the send text; its undo history goes, its file name and modified flag stay.
    void ClearSendText();
    // The entry's send text, the document the send pane edits while the entry is current.
    CSendText &SendText() { return *m_strSendText; }
    const CSendText &SendText() const { return *m_strSendText; }
    // Hands the document over (to a closed capture or another entry); the entry is left
    // with an empty one.
    std::unique_ptr<CSendText> TakeSendText();
    void AdoptSendText(std::unique_ptr<CSendText> text);
    // The received text in a display mode, or nullptr for a mode outside 0..3.
    const CModeText *RecvText(DisplayMode mode) const { return m_recvHistory.Text(mode); }
    // Every received byte since the last clear; RecvText gives its HEX, CHR, TXT and
    // TXT2 texts.
    const CRecvHistory &RecvHistory() const { return m_recvHistory; }
    CRecvHistory &RecvHistory() { return m_recvHistory; }

    // A port number fits 16 bits (the table's CheckPortNo tells the user when not).
    static bool CheckPortNo(uint32_t port);
    // True while a notification handler of any entry runs: a box shown now would run its
    // own event loop inside the handler, where any entry may be destroyed under it.
    static bool InEventHandler() { return s_nHandlerDepth > 0; }
    // kFamilyIpv4 or kFamilyIpv6 (both families on one socket, IPv4 alone where the
    // system has no IPv6).
    static constexpr int kFamilyIpv4 = 2;  // AF_INET
    static constexpr int kFamilyIpv6 = 10; // AF_INET6
    // Connections a TCP or TLS server lets wait before it accepts them: the system's
    // most, so that a burst of clients is queued, not dropped to retry their SYNs.
    static constexpr int kListenBacklog = SOMAXCONN;
    bool CreateAndBind(uint32_t port, int type, int protocol, long events, const char *address,
                       int family = kFamilyIpv4);
    bool OpenTcpServer(uint32_t localPort);
    bool OpenTcpClient(uint32_t hostPort, const std::string &hostIp);
    // A multicast host address joins that group on the local port (multicast settings).
    bool OpenUdpSocket(uint32_t localPort, uint32_t hostPort, const std::string &hostIp,
                       const MulticastSettings &multicast = MulticastSettings());
    bool OpenTlsServer(uint32_t localPort, const TlsSettings &tls);
    // serverName: the host as the user typed it, for SNI and the certificate's name check.
    bool OpenTlsClient(uint32_t hostPort, const std::string &hostIp, const std::string &serverName,
                       const TlsSettings &tls);
    // A TLS client that takes any certificate.
    bool IsUnverified() const { return m_bUnverified; }
    // A TLS client's server as typed (SNI and the name checked); empty for other kinds.
    const std::string &ServerName() const { return m_strServerName; }
    bool OpenBroadcast(uint32_t localPort, uint32_t hostPort);
    bool OpenPingSocket(const std::string &hostIp);

    // Stream kinds keep what the socket cannot take yet and write it, in order, as the
    // socket becomes writable; the result then counts the waiting bytes as sent.
    int SendData(const void *data, int count);
    size_t PendingSendBytes() const { return m_sendQueue.Size(); }
    // How the connection ended: ClosedByPeer or Reset once the peer ended it, ClosedHere
    // until then.
    ConnectionMark EndMark() const { return m_nEndMark; }
    // Datagrams the kernel dropped on this entry for want of room since it opened.
    int64_t DroppedDatagrams() const { return m_nDropped; }

    // A TCP or TLS client whose connection ends (or fails to open) connects again every
    // interval seconds, as the same entry with its history, send text and rules, until it
    // connects or has tried maxRetries times (0: no limit). Off unless asked for.
    struct ReconnectSettings {
        bool on = false;
        int intervalSec = 1;
        int maxRetries = 0;
        bool operator==(const ReconnectSettings &) const = default;
    };
    static constexpr int kMaxReconnectIntervalSec = 3600;
    static bool CanReconnect(int32_t kind) { return kind == TcpClient || kind == TlsClient; }
    void SetReconnect(const ReconnectSettings &settings);
    const ReconnectSettings &Reconnect() const { return m_reconnect; }
    // Attempts made since the connection was lost (0 while connected), and connections
    // made again since the entry opened.
    int ReconnectRetries() const { return m_nRetries; }
    int64_t Reconnects() const { return m_nReconnects; }
    // Waiting for the next attempt, or an attempt under way.
    bool IsReconnecting() const { return m_bReconnecting; }

    // Every read is sent back to the peer (streams) or the configured host (datagrams).
    bool m_bEcho = false;
    // A datagram entry sends (echoes, replies, sends) to the sender of the last datagram.
    bool m_bReplyToSender = false;
    // Where the next open listens or sends from; the table sets it from the options.
    LocalBinding m_localBinding;
    // Never null; the send pane points at it while the entry is current.
    std::unique_ptr<CSendText> m_strSendText = std::make_unique<CSendText>();
    int64_t m_nRecvCount = 0;
    int32_t m_nSocketType = SOCK_TYPE_STREAM;
    SocketKind m_nKind = TcpServer;
    std::string m_strHostPc;
    std::string m_strHostIp;
    std::string m_strLocalIp;
    uint32_t m_nHostPort = 0;
    uint32_t m_nLocalPort = 0;

protected:
    void OnReceive(int error) override;
    // Takes every connection waiting, up to a limit per wake-up.
    void OnAccept(int error) override;
    void OnConnect(int error) override;
    void OnClose(int error) override;
    // Reads the datagrams waiting into the history; the length of the last one read.
    int ReceiveDatagrams(int &count);
    void OnSend(int error) override;
    // What the send pane sends through a relay entry goes where the entry relays it.
    virtual int SendRelayed(const char *data, int count) { return SendStream(data, count); }

public:
    enum class SendEnd { ConnectionEnded, DeletedByUser };
    // Tells the user, once, how many bytes will never go (and the table's listeners,
    // through SendFinished), and drops the queue; nothing when none wait. When the queue
    // still held bytes or the connection broke (error), the bytes the kernel had taken
    // but the peer not yet acknowledged are told too, apart: sent, not confirmed.
    void ReportUnsent(SendEnd why = SendEnd::ConnectionEnded, int error = 0);
    // Drops what waits to be sent; returns how many bytes that was.
    size_t CancelSend();
    // The bytes of the sends under way since the queue was last empty, and how many of
    // them have gone.
    size_t SendRunQueued() const { return m_sendQueue.RunQueued(); }
    size_t SendRunGone() const { return m_sendQueue.RunGone(); }

private:
    friend class CSocketTable;

protected:
    class HandlerScope
    {
    public:
        HandlerScope() { ++s_nHandlerDepth; }
        ~HandlerScope() { --s_nHandlerDepth; }
        HandlerScope(const HandlerScope &) = delete;
        HandlerScope &operator=(const HandlerScope &) = delete;
    };
    static inline int s_nHandlerDepth = 0;

    // Tells the table's listeners through Problem: the box's text and the console's line.
    // An entry outside a table writes the line to stderr.
    void Report(const QString &text, const QString &line) const;
    static void ReportTo(CSocketTable *table, const QString &text, const QString &line);
    // The open step's error box, with the error number the step left; what: the port or
    // the peer the step was for.
    void ReportSocketError(const char *step, const QString &what) const;
    void ReportTlsSetupError(const char *step, const QString &reason) const;
    // What a failed open names: the port of a server, the peer of a client.
    QString OpenTarget() const;
    static std::string AddressPortText(const std::string &address, unsigned port);
    // An entry made by another before it is added: its problems reach that one's table.
    void AdoptTableOf(const CCommSocket &other) { m_pTable = other.m_pTable; }
    // The relay kinds open through this; other entries refuse them.
    virtual bool OpenRelay(SocketKind, uint32_t, uint32_t, const std::string &, const std::string &,
                           const SocketOptions &)
    {
        return false;
    }

private:
    int SendStream(const char *data, int count);
    // What the kernel took of a send, into the history's sent stream (unless the table
    // records no sent data); a datagram names where it went.
    void RecordSent(const char *data, int sent);
    // The connection's first and last records in the history's conversation.
    void RecordConnectionBegin();
    void RecordConnectionEnd(ConnectionMark mark);
    // After an echo, or while spilled bytes wait for the disk, this entry reads again only
    // when the pause is over.
    void StartReadPause(int ms);
    // The spill writer or the memory for the next segment is behind: reading now would
    // make the window wait for the disk or the kernel.
    bool ReadMustWait() const;
    // Where a ping reply read into the shared buffer has its TTL or hop limit.
    int PingTtlOffset() const;

    // Accepted TLS connections still in their handshake: listed once it succeeds.
    void AdoptHandshaking(CCommSocket *entry);
    void ReleaseHandshaking(CCommSocket *entry);
    void OnTlsConnect(int error);
    // The box's text and the console's line for a stream TLS broke after its handshake;
    // empty for any other end.
    std::pair<QString, QString> TlsStreamProblem() const;
    // One waiting connection into an entry of its own; false when none was taken.
    bool AcceptOne();
    bool OpenMulticast(uint32_t localPort, const MulticastSettings &multicast);
    // CreateAndBind on m_localBinding: family is the one used when it names none.
    bool CreateAndBindLocal(uint32_t port, int type, int family);

    CRecvHistory m_recvHistory;
    CSocketTable *m_pTable = nullptr;
    CSendQueue m_sendQueue;
    bool m_bUnsentReported = false;
    bool m_bStreamSent = false; // the kernel has taken bytes of ours (not only a SYN)
    bool m_bConnectionBegun = false; // a begin record without its end yet
    std::unique_ptr<QTimer> m_pReadPause;
    bool m_bReadDeferred = false; // data came during a read pause
    int64_t m_nDropped = 0;
    ConnectionMark m_nEndMark = ConnectionMark::ClosedHere;
    bool m_bUnverified = false;
    CCommSocket *m_pListener = nullptr;
    std::vector<std::unique_ptr<CCommSocket>> m_handshaking;

    // The table's Closed: true when the entry stays and connects again (reconnect.cpp).
    bool ScheduleReconnect();
    void ReconnectNow();
    // Connected: an entry that was connecting again has done so.
    void ReconnectDone();
    ReconnectSettings m_reconnect;
    std::unique_ptr<QTimer> m_pReconnectTimer;
    int m_nRetries = 0;
    int64_t m_nReconnects = 0;
    bool m_bReconnecting = false;
    // What a TLS client opens again with.
    std::string m_strServerName;
    TlsSettings m_reopenTls;
};
