#include "platform/tlscontext.h"

#include <QCoreApplication>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

std::shared_ptr<CTlsContext> Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return nullptr;
}

bool Refuse(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString Local(const std::string &path) { return QString::fromLocal8Bit(path.c_str()); }

// Keys are read with nobody to ask: OpenSSL's own callback would prompt on the terminal
// and hold the window's thread. None is given; userdata, when set, learns one was wanted.
int NoPassphrase(char *, int, int, void *userdata)
{
    if (userdata)
        *static_cast<bool *>(userdata) = true;
    return 0;
}

ssl_ctx_st *NewContext(const SSL_METHOD *method)
{
    SSL_CTX *ctx = SSL_CTX_new(method);
    if (!ctx)
        return nullptr;
    SSL_CTX_set_default_passwd_cb(ctx, NoPassphrase);
    // Older protocols are broken; renegotiation is refused: a peer cannot restart the
    // handshake under a running stream.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
    // A short write goes back to the send queue, which hands the same bytes again from
    // wherever they now live.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Fewer system calls at line rate: read what the socket has, not one record at a time.
    SSL_CTX_set_read_ahead(ctx, 1);
    SSL_CTX_set_default_read_buffer_len(ctx, 256 * 1024);
    return ctx;
}

} // namespace

std::string TlsErrorText()
{
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0)
        return std::string();
    const char *reason = ERR_reason_error_string(code);
    if (reason)
        return reason;
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

std::string CertificateFingerprint(X509 *certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return std::string();
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i)
            text += ':';
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

CTlsContext::~CTlsContext()
{
    SSL_CTX_free(m_ctx);
}

namespace {

// The certificate chain and its key into ctx, the key checked as a server's is: not
// readable by others, no passphrase.
bool UseCertificate(SSL_CTX *ctx, const std::string &certFile, const std::string &keyFile, QString *error)
{
    struct stat st {};
    if (::stat(keyFile.c_str(), &st) != 0)
        return Refuse(error,
                      QCoreApplication::translate("CTlsContext", "鍵ファイルを開けません: %1 (%2)")
                          .arg(Local(keyFile), QString::fromLocal8Bit(strerror(errno))));
    // A private key that anyone on the machine can read is no longer private.
    if (st.st_mode & S_IROTH)
        return Refuse(error,
                      QCoreApplication::translate("CTlsContext",
                                                  "鍵ファイルが他のユーザーから読めます: %1\n"
                                                  "chmod 600 などで所有者だけが読めるようにしてください")
                          .arg(Local(keyFile)));
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1)
        return Refuse(error,
                      QCoreApplication::translate("CTlsContext", "証明書ファイルを読めません: %1 (%2)")
                          .arg(Local(certFile), QString::fromStdString(TlsErrorText())));
    bool passphraseWanted = false;
    SSL_CTX_set_default_passwd_cb_userdata(ctx, &passphraseWanted);
    const bool keyRead = SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
    SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
    if (!keyRead && passphraseWanted) {
        ERR_clear_error();
        return Refuse(
            error,
            QCoreApplication::translate("CTlsContext",
                                        "鍵ファイルはパスフレーズで保護されています: %1\n"
                                        "パスフレーズ付きの鍵は使えません。openssl pkey -in KEY -out NEW で外し、"
                                        "NEW を chmod 600 にしてください")
                .arg(Local(keyFile)));
    }
    if (!keyRead)
        return Refuse(error,
                      QCoreApplication::translate("CTlsContext", "鍵ファイルを読めません: %1 (%2)")
                          .arg(Local(keyFile), QString::fromStdString(TlsErrorText())));
    if (SSL_CTX_check_private_key(ctx) != 1)
        return Refuse(error,
                      QCoreApplication::translate("CTlsContext", "鍵が証明書と一致しません: %1 (%2)")
                          .arg(Local(keyFile), QString::fromStdString(TlsErrorText())));
    return true;
}

} // namespace

bool CTlsContext::Apply(const TlsContextOptions &options, QString *error)
{
    if (options.minVersion != 0)
        SSL_CTX_set_min_proto_version(m_ctx, options.minVersion);
    if (options.maxVersion != 0)
        SSL_CTX_set_max_proto_version(m_ctx, options.maxVersion);
    m_alpn.clear();
    size_t from = 0;
    while (from <= options.alpn.size() && !options.alpn.empty()) {
        size_t end = options.alpn.find(',', from);
        if (end == std::string::npos)
            end = options.alpn.size();
        const std::string name = options.alpn.substr(from, end - from);
        if (name.empty() || name.size() > 255) {
            Fail(error,
                 QCoreApplication::translate("CTlsContext", "ALPN のプロトコル名は 1 から 255 バイトです: '%1'")
                     .arg(QString::fromStdString(options.alpn)));
            return false;
        }
        m_alpn += char(name.size());
        m_alpn += name;
        from = end + 1;
    }
    if (m_alpn.empty())
        return true;
    if (m_bServer) {
        SSL_CTX_set_alpn_select_cb(m_ctx, SelectAlpn, this);
        return true;
    }
    // Unlike the rest of OpenSSL, 0 is success here.
    if (SSL_CTX_set_alpn_protos(m_ctx, reinterpret_cast<const unsigned char *>(m_alpn.data()), unsigned(m_alpn.size()))
        != 0) {
        Fail(error, QString::fromStdString(TlsErrorText()));
        return false;
    }
    return true;
}

// The first of our protocols the client offers; none in common goes on without ALPN, as
// a server without the option would.
int CTlsContext::SelectAlpn(SSL *, const unsigned char **out, unsigned char *outLength, const unsigned char *in,
                            unsigned int inLength, void *context)
{
    const std::string &ours = static_cast<CTlsContext *>(context)->m_alpn;
    unsigned char *selected = nullptr;
    if (SSL_select_next_proto(&selected, outLength, reinterpret_cast<const unsigned char *>(ours.data()),
                              unsigned(ours.size()), in, inLength)
        != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_NOACK;
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

std::shared_ptr<CTlsContext> CTlsContext::Server(const std::string &certFile, const std::string &keyFile,
                                                 QString *error, const TlsContextOptions &options)
{
    std::shared_ptr<CTlsContext> context(new CTlsContext);
    context->m_bServer = true;
    context->m_ctx = NewContext(TLS_server_method());
    if (!context->m_ctx)
        return Fail(error, QString::fromStdString(TlsErrorText()));
    if (!UseCertificate(context->m_ctx, certFile, keyFile, error) || !context->Apply(options, error))
        return nullptr;
    if (!options.clientCaFile.empty()) {
        ERR_clear_error();
        STACK_OF(X509_NAME) *names = SSL_load_client_CA_file(options.clientCaFile.c_str());
        if (!names || SSL_CTX_load_verify_locations(context->m_ctx, options.clientCaFile.c_str(), nullptr) != 1) {
            sk_X509_NAME_pop_free(names, X509_NAME_free);
            return Fail(error,
                        QCoreApplication::translate("CTlsContext", "CA ファイルを読めません: %1 (%2)")
                            .arg(Local(options.clientCaFile), QString::fromStdString(TlsErrorText())));
        }
        // The client is told whose certificates are wanted.
        SSL_CTX_set_client_CA_list(context->m_ctx, names);
        context->m_bVerifyClients = true;
    }
    return context;
}

std::shared_ptr<CTlsContext> CTlsContext::Client(const std::string &caFile, bool verify, QString *error,
                                                 const TlsContextOptions &options)
{
    std::shared_ptr<CTlsContext> context(new CTlsContext);
    context->m_bVerify = verify;
    context->m_ctx = NewContext(TLS_client_method());
    if (!context->m_ctx)
        return Fail(error, QString::fromStdString(TlsErrorText()));
    ERR_clear_error();
    if (verify) {
        SSL_CTX_set_default_verify_paths(context->m_ctx);
        if (!caFile.empty() && SSL_CTX_load_verify_locations(context->m_ctx, caFile.c_str(), nullptr) != 1)
            return Fail(error, QCoreApplication::translate("CTlsContext", "CA ファイルを読めません: %1 (%2)")
                                   .arg(Local(caFile), QString::fromStdString(TlsErrorText())));
    }
    if (!options.certFile.empty() && !UseCertificate(context->m_ctx, options.certFile, options.keyFile, error))
        return nullptr;
    if (!context->Apply(options, error))
        return nullptr;
    return context;
}
