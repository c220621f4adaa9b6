#pragma once
// OpenSSL settings shared by the TLS streams of one entry: a server's certificate and key,
// or what a client trusts and whether it checks the server at all.
#include <QString>

#include <memory>
#include <string>

struct ssl_ctx_st;
struct x509_st;
struct ssl_st;

// What a context adds to the defaults; empty and zero fields change nothing.
struct TlsContextOptions {
    int minVersion = 0; // TLS1_2_VERSION (0x0303) or TLS1_3_VERSION; 0: TLS 1.2
    int maxVersion = 0; // 0: the newest the library has
    std::string alpn;   // comma-separated protocols: offered (client) or accepted (server)
    // A client's own certificate and key, for a server that asks.
    std::string certFile;
    std::string keyFile;
    // A server asks every client for a certificate and checks it against these CAs.
    std::string clientCaFile;
};

class CTlsContext
{
public:
    ~CTlsContext();
    CTlsContext(const CTlsContext &) = delete;
    CTlsContext &operator=(const CTlsContext &) = delete;

    // nullptr, with the reason in words, when the files cannot be used; a key file that
    // other users can read is refused, and so is a key protected by a passphrase.
    static std::shared_ptr<CTlsContext> Server(const std::string &certFile, const std::string &keyFile, QString *error,
                                               const TlsContextOptions &options = {});
    // verify: check the server's chain against the system's store (and caFile when not
    // empty) and its name against the one asked for.
    static std::shared_ptr<CTlsContext> Client(const std::string &caFile, bool verify, QString *error,
                                               const TlsContextOptions &options = {});

    ssl_ctx_st *Get() const { return m_ctx; }
    bool IsServer() const { return m_bServer; }
    bool Verifies() const { return m_bVerify; }
    // A server that refuses clients without a certificate its CAs vouch for.
    bool VerifiesClients() const { return m_bVerifyClients; }

private:
    CTlsContext() = default;
    // The versions and ALPN of options; false with the reason in words.
    bool Apply(const TlsContextOptions &options, QString *error);
    static int SelectAlpn(ssl_st *, const unsigned char **out, unsigned char *outLength, const unsigned char *in,
                          unsigned int inLength, void *context);

    ssl_ctx_st *m_ctx = nullptr;
    bool m_bServer = false;
    bool m_bVerify = false;
    bool m_bVerifyClients = false;
    std::string m_alpn; // the protocols in wire form: a length byte before each
};

// The last OpenSSL error of this thread in words, and the queue emptied.
std::string TlsErrorText();

// SHA-256 of a certificate as colon-separated upper-case hex; empty for none.
std::string CertificateFingerprint(x509_st *certificate);
