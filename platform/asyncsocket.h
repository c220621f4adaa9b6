#pragma once
// Non-blocking IPv4 and IPv6 sockets whose readiness arrives as virtual notifications on
// the UI thread's event loop (QSocketNotifier). Error numbers are errno values.
#include "platform/hostlookup.h"
#include "platform/tlssession.h"

#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <sys/socket.h>

enum : long { FD_READ = 1, FD_WRITE = 2, FD_OOB = 4, FD_ACCEPT = 8, FD_CONNECT = 16, FD_CLOSE = 32 };
enum : int { INVALID_SOCKET = -1, SOCKET_ERROR = -1 };
enum : int { SOCK_TYPE_STREAM = 1, SOCK_TYPE_DGRAM = 2, SOCK_TYPE_RAW = 3 };

class CAsyncSocketNotifiers;
class CDatagramBatch;
class CTlsContext;

class CAsyncSocket
{
public:
    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket &) = delete;
    CAsyncSocket &operator=(const CAsyncSocket &) = delete;

    // type: 1 stream, 2 datagram, 3 raw; protocol 0 or 1 (ICMP); family 2 (IPv4) or
    // AF_INET6, which also takes IPv4 peers (IPV6_V6ONLY off; stream and datagram only).
    // A raw ICMP socket refused for lack of privilege becomes an unprivileged ICMP
    // socket whose replies read as from a raw socket (IPv4 header in front). A raw
    // AF_INET6 socket speaks ICMPv6; its messages come with an IPv6 header in front.
    static constexpr int kFamilyIpv4 = 2; // AF_INET
    bool Socket(int type = SOCK_TYPE_STREAM, long events = 63, int protocol = 0, int family = kFamilyIpv4);
    bool Bind(unsigned port, const char *address = nullptr);
    int Listen(int backlog = SOMAXCONN);
    // false with EINPROGRESS while the connect goes on; OnConnect tells the outcome.
    bool Connect(const char *host, unsigned port);
    bool Accept(CAsyncSocket &connected);
    bool AsyncSelect(long events = 63);
    int Receive(void *buffer, int length, int flags = 0);
    // A datagram socket's waiting datagrams, up to max of them in one call: the count,
    // or SOCKET_ERROR.
    int ReceiveBatch(CDatagramBatch &batch, int max);
    // A stream send that takes fewer bytes than given (or none, EWOULDBLOCK) is followed
    // by OnSend once the socket can take more.
    int Send(const void *buffer, int length, int flags = 0);
    int SendTo(const void *buffer, int length, unsigned port, const char *host, int flags = 0);
    bool GetSockName(std::string &address, unsigned &port) const;
    bool GetPeerName(std::string &address, unsigned &port) const;
    int SetBroadcast(bool on);
    // Several datagram sockets on one port (multicast groups); set before Bind.
    int SetReuseAddress();
    // An AF_INET6 socket that takes IPv6 peers alone; set before Bind.
    bool SetIpv6Only();
    // Joins group (an IPv4 or IPv6 multicast address of the socket's family) on the named
    // interface (empty: the system's choice), sends to it there with the hop limit ttl
    // and gets own datagrams back when loop is set; only the groups joined here arrive.
    // false with errno (ENODEV: no such interface or no route to the group).
    bool JoinMulticast(const std::string &group, const std::string &interfaceName, int ttl, bool loop);
    // Room the kernel keeps for datagrams not yet read.
    void SetReceiveBuffer(int bytes);
    // Bytes a stream socket's kernel still holds unsent or unacknowledged; 0 otherwise.
    int KernelUnsent() const;
    int GetFamily() const { return m_nFamily; }
    void Close();
    // Ends the sending direction of a connected stream (a TLS one after its close_notify);
    // reading goes on until the peer closes. False when the socket is not one.
    bool ShutdownSend();
    // Closes a stream so that its peer sees a reset, not an orderly end.
    void Abort();

    // TLS over this stream, set before Connect or Listen: a client's handshake starts once
    // its connect succeeds, a listener's accepted sockets run the server's. OnConnect then
    // tells the handshake's outcome (non-zero: it failed, TlsFailure says why); reads,
    // writes and OnSend carry the plaintext. serverName: SNI and the name checked.
    void SetTls(std::shared_ptr<CTlsContext> context, const std::string &serverName = std::string());
    bool IsTls() const { return m_tlsContext != nullptr; }
    bool IsHandshaking() const { return m_bHandshaking; }
    // Empty fields until the handshake is done.
    TlsConnectionInfo TlsInfo() const;
    const std::string &TlsFailure() const { return m_strTlsFailure; }
    // Why an established stream failed in TLS itself (an alert, a bad record): set when
    // a read, a write or OnClose reports the failure with a non-zero error. Empty after
    // close_notify, a reset or a TCP end without close_notify, which end as a plain
    // stream's would.
    const std::string &TlsStreamFailure() const { return m_strTlsStreamFailure; }
    // The peer certificate's SHA-256, also when it was refused.
    std::string TlsPeerFingerprint() const;

    static int GetLastError();
    static void SetLastError(int error);

    int m_hSocket = INVALID_SOCKET;

protected:
    // False once the socket is gone: a handler that signals others checks it before
    // going on.
    std::shared_ptr<bool> AliveFlag() const { return m_alive; }
    virtual void OnReceive(int error);
    virtual void OnSend(int error);
    virtual void OnAccept(int error);
    virtual void OnConnect(int error);
    virtual void OnClose(int error);

private:
    friend class CAsyncSocketNotifiers;
    void Attach(int fd, int type, long events, int family);
    void UpdateNotifiers();
    void DispatchRead();
    void DispatchWrite();
    void PauseAccepting();
    bool Fail(int error);
    void StartHandshake();
    void StepHandshake();
    void FailHandshake(const std::string &reason, int error);
    void DispatchTlsRead();
    void NoteStreamFailure();
    void KickTlsRead();
    int TlsReceive(void *buffer, int length);
    int TlsSend(const void *buffer, int length);

    int m_nType = 0;
    int m_nFamily = 2;
    bool m_bDualStack = false;
    long m_lEvents = 0;
    bool m_bIcmpDgram = false;  // unprivileged ICMP socket standing in for a raw one
    bool m_bIcmp6 = false;      // ICMPv6, raw or unprivileged: an IPv6 header is put in front
    bool m_bListening = false;
    bool m_bConnecting = false;
    bool m_bConnected = false;
    bool m_bWantWrite = false;  // a stream send came up short: OnSend when writable again
    bool m_bAwaitingCall = false; // a notification went out; the next one waits for a read
    bool m_bCloseSeen = false;
    bool m_bPaused = false;
    bool m_bStamping = false; // the kernel stamps this socket's datagrams
    std::shared_ptr<CTlsContext> m_tlsContext;
    std::string m_strServerName;
    std::unique_ptr<CTlsSession> m_tls;
    bool m_bHandshaking = false;
    // Stopped when the handshake ends, so that a burst of clients leaves no timers waiting.
    std::unique_ptr<QTimer> m_handshakeTimer;
    int m_nTlsWant = 0;               // the handshake waits for: 1 readable, 2 writable
    bool m_bTlsWriteWantsRead = false; // a write waits for the peer's records
    bool m_bTlsReadWantsWrite = false;
    bool m_bTlsKick = false;           // a read of bytes OpenSSL already holds is queued
    std::string m_strTlsFailure;
    std::string m_strTlsStreamFailure;
    std::shared_ptr<bool> m_alive;
    std::unique_ptr<CAsyncSocketNotifiers> m_notifiers;
};
