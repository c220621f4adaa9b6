#pragma once
// One TLS stream over a connected non-blocking socket: the handshake, reads and writes
// that may want the other direction, and close_notify.
#include <memory>
#include <string>

class CTlsContext;
struct ssl_st;

struct TlsConnectionInfo
{
    std::string protocol;        // "TLSv1.3"
    std::string cipher;          // "TLS_AES_256_GCM_SHA384"
    std::string peerSubject;     // RFC 2253 text; empty when the peer showed no certificate
    std::string peerFingerprint; // SHA-256, colon-separated upper-case hex
    std::string alpn;            // the protocol agreed; empty for none
};

class CTlsSession
{
public:
    enum Step { Done, WantRead, WantWrite, Failed, PeerClosed };

    // serverName: what a client asked for (SNI and the name check); empty for a server.
    CTlsSession(std::shared_ptr<CTlsContext> context, int fd, const std::string &serverName);
    ~CTlsSession();
    CTlsSession(const CTlsSession &) = delete;
    CTlsSession &operator=(const CTlsSession &) = delete;

    bool IsValid() const { return m_ssl != nullptr; }
    Step Handshake();
    // Bytes moved (> 0), or -1 with the step that stops it and, for Failed, an errno value.
    int Read(char *buffer, int length, Step *step, int *error);
    int Peek(Step *step, int *error);
    int Write(const char *buffer, int length, Step *step, int *error);
    // Decrypted bytes or raw ones read ahead, or a close or failure that came behind the
    // last data: what the socket will not announce again.
    bool HasPending() const;
    // Sends close_notify once, without waiting for the peer's.
    void Shutdown();

    // Why the handshake or the stream failed, in OpenSSL's words.
    const std::string &FailureReason() const { return m_strFailure; }
    // The first failure was TLS's own (an alert, a bad record, a protocol error), not the
    // transport's: neither a reset nor a TCP end without close_notify.
    bool FailedInTls() const { return m_bFailedInTls; }
    TlsConnectionInfo Info() const;
    const std::string &PeerFingerprint() const { return m_strPeerFingerprint; }

private:
    friend int TlsVerifyCallback(int, struct x509_store_ctx_st *);
    Step Classify(int result, int *error);
    // The end a read met after its data: what every read and peek says from then on.
    bool PendingEnd(Step *step, int *error);

    ssl_st *m_ssl = nullptr;
    std::shared_ptr<CTlsContext> m_context;
    std::string m_strFailure;
    std::string m_strPeerFingerprint;
    bool m_bShutdown = false;
    bool m_bBroken = false;
    bool m_bFailedInTls = false;
    Step m_endStep = Done;
    int m_nEndError = 0;
};
