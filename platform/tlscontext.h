#pragma once
// OpenSSL settings shared by the TLS streams of one entry: a server's certificate and key,
// or what a client trusts and whether it checks the server at all.
#include <QString>

#include <memory>
#include <string>

struct ssl_ctx_st;
struct x509_st;

class CTlsContext
{
public:
    ~CTlsContext();
    CTlsContext(const CTlsContext &) = delete;
    CTlsContext &operator=(const CTlsContext &) = delete;

    // nullptr, with the reason in words, when the files cannot be used; a key file that
    // other users can read is refused, and so is a key protected by a passphrase.
    static std::shared_ptr<CTlsContext> Server(const std::string &certFile, const std::string &keyFile,
                                               QString *error);
    // verify: check the server's chain against the system's store (and caFile when not
    // empty) and its name against the one asked for.
    static std::shared_ptr<CTlsContext> Client(const std::string &caFile, bool verify, QString *error);

    ssl_ctx_st *Get() const { return m_ctx; }
    bool IsServer() const { return m_bServer; }
    bool Verifies() const { return m_bVerify; }

private:
    CTlsContext() = default;
    ssl_ctx_st *m_ctx = nullptr;
    bool m_bServer = false;
    bool m_bVerify = false;
};

// The last OpenSSL error of this thread in words, and the queue emptied.
std::string TlsErrorText();

// SHA-256 of a certificate as colon-separated upper-case hex; empty for none.
std::string CertificateFingerprint(x509_st *certificate);
