/*
 * Drives one TLS stream over a file descriptor through OpenSSL's SSL object. The constructor sets
 * the role and the checks, Handshake is repeated until it says Done, and then Read, Peek and Write
 * move bytes. A call that OpenSSL does not complete goes through Classify, which turns the result
 * into a Step and keeps the first failure's reason. An end that Read meets behind data is stored
 * and handed out by PendingEnd later. The error queue and errno are cleared before each of these
 * I/O calls, because Classify reads both afterwards.
 */
#include "platform/tlssession.h"

#include "platform/hostaddress.h"
#include "platform/tlscontext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>

namespace {

bool IsDottedIpv4(const std::string &text)
{
    in_addr address {};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// The slot is registered on the first call; a function-local static makes that happen once even
// when several threads arrive together.
int SessionIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

std::string NameText(X509_NAME *name)
{
    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio)
        return std::string();
    // Without ASN1_STRFLGS_ESC_MSB, bytes above 127 come out as they are instead of as \XX
    // escapes, so a name in UTF-8 stays readable.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied before BIO_free.
    std::string text(data, size_t(length > 0 ? length : 0));
    BIO_free(bio);
    return text;
}

// Many peers end with a bare TCP close; OpenSSL 3 reports that as an error of its own.
bool IsUnexpectedEof(unsigned long code)
{
#ifdef SSL_R_UNEXPECTED_EOF_WHILE_READING
    return ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
#else
    (void)code;
    return false;
#endif
}

} // namespace

// The leaf's fingerprint is kept whatever the outcome, so that a refused server can still
// be named (and pinned) by the user.
int TlsVerifyCallback(int ok, X509_STORE_CTX *store)
{
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto *session = ssl ? static_cast<CTlsSession *>(SSL_get_ex_data(ssl, SessionIndex())) : nullptr;
    // OpenSSL can call this several times for one chain; get0_cert gives the leaf each time, so
    // the first call is enough.
    if (session && session->m_strPeerFingerprint.empty())
        session->m_strPeerFingerprint = CertificateFingerprint(X509_STORE_CTX_get0_cert(store));
    // Passing ok through leaves OpenSSL's own verdict in force.
    return ok;
}

CTlsSession::CTlsSession(std::shared_ptr<CTlsContext> context, int fd, const std::string &serverName)
    : m_context(std::move(context))
{
    if (!m_context)
        return;
    m_ssl = SSL_new(m_context->Get());
    if (!m_ssl)
        return;
    // Must be in place before the handshake: the verify callback finds the session through this
    // pointer.
    SSL_set_ex_data(m_ssl, SessionIndex(), this);
    SSL_set_fd(m_ssl, fd);
    if (m_context->IsServer()) {
        if (m_context->VerifiesClients())
            SSL_set_verify(m_ssl, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, TlsVerifyCallback);
        SSL_set_accept_state(m_ssl);
        return;
    }
    SSL_set_connect_state(m_ssl);
    // With SSL_VERIFY_NONE a client goes on whatever the chain is worth, yet the callback still
    // runs and records the fingerprint.
    SSL_set_verify(m_ssl, m_context->Verifies() ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, TlsVerifyCallback);
    if (serverName.empty())
        return;
    const bool literal = IsIpv6Literal(serverName) || IsDottedIpv4(serverName);
    // SNI carries host names only; an address is checked against the certificate's IP entries.
    if (!literal)
        SSL_set_tlsext_host_name(m_ssl, serverName.c_str());
    if (m_context->Verifies()) {
        X509_VERIFY_PARAM *param = SSL_get0_param(m_ssl);
        if (literal)
            X509_VERIFY_PARAM_set1_ip_asc(param, serverName.c_str());
        else
            X509_VERIFY_PARAM_set1_host(param, serverName.c_str(), 0);
    }
}

CTlsSession::~CTlsSession()
{
    // SSL_free accepts null, so a session whose constructor gave up early is destroyed the same
    // way.
    SSL_free(m_ssl);
}

CTlsSession::Step CTlsSession::Classify(int result, int *error)
{
    // SSL_get_error looks at the thread's error queue as well as at result, so it comes before
    // TlsErrorText empties the queue.
    const int code = SSL_get_error(m_ssl, result);
    switch (code) {
    case SSL_ERROR_WANT_READ:
        return WantRead;
    case SSL_ERROR_WANT_WRITE:
        return WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return PeerClosed;
    default:
        break;
    }
    // What is left is fatal. The flag keeps Shutdown from calling SSL_shutdown, which OpenSSL
    // forbids after such an error.
    m_bBroken = true;
    const int saved = errno;
    const long verify = SSL_get_verify_result(m_ssl);
    // Peeked while the queue still holds the error; TlsErrorText on the next line removes it.
    const bool inTls = code == SSL_ERROR_SSL && !IsUnexpectedEof(ERR_peek_last_error());
    std::string reason = TlsErrorText();
    if (verify != X509_V_OK && SSL_get_verify_mode(m_ssl) != SSL_VERIFY_NONE)
        reason = X509_verify_cert_error_string(verify);
    else if (reason.empty() && code == SSL_ERROR_SYSCALL)
        reason = saved ? std::strerror(saved) : "connection closed by the peer";
    // Later calls on a broken stream fail again with vaguer errors, so the first reason stays.
    if (m_strFailure.empty()) {
        m_strFailure = reason;
        m_bFailedInTls = inTls;
    }
    // A reset gives its own errno, ECONNRESET; a TLS alert, or a system-call failure with errno 0,
    // gives EPROTO.
    if (error)
        *error = code == SSL_ERROR_SYSCALL && saved ? saved : EPROTO;
    return Failed;
}

CTlsSession::Step CTlsSession::Handshake()
{
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(m_ssl);
    if (result == 1)
        return Done;
    return Classify(result, nullptr);
}

// Say length is 4096 and 1000 bytes arrive with a close behind them. The first SSL_read gives 1000
// and the second meets the close, so this call returns 1000 with Done and the next returns -1 with
// PeerClosed. A WantRead behind data is dropped, as the next call meets it again.
int CTlsSession::Read(char *buffer, int length, Step *step, int *error)
{
    if (PendingEnd(step, error))
        return -1;
    int total = 0;
    // One call per notification takes every record that has arrived, up to length.
    while (total < length) {
        ERR_clear_error();
        errno = 0;
        const int n = SSL_read(m_ssl, buffer + total, length - total);
        if (n > 0) {
            total += n;
            continue;
        }
        int whyError = 0;
        const Step why = Classify(n, &whyError);
        if (total > 0) {
            // The close or failure that came behind the data is the next read's outcome:
            // the socket may never be readable again to tell it.
            if (why == PeerClosed || why == Failed) {
                m_endStep = why;
                m_nEndError = whyError;
            }
            break;
        }
        if (error)
            *error = whyError;
        *step = why;
        return -1;
    }
    *step = Done;
    return total;
}

// Done in m_endStep means that no end is stored. Once set it is not reset, so the answer repeats
// for each later read and peek.
bool CTlsSession::PendingEnd(Step *step, int *error)
{
    if (m_endStep == Done)
        return false;
    *step = m_endStep;
    if (error)
        *error = m_nEndError;
    return true;
}

int CTlsSession::Peek(Step *step, int *error)
{
    if (PendingEnd(step, error))
        return -1;
    char byte;
    ERR_clear_error();
    errno = 0;
    const int n = SSL_peek(m_ssl, &byte, 1);
    if (n > 0) {
        *step = Done;
        return n;
    }
    *step = Classify(n, error);
    return -1;
}

int CTlsSession::Write(const char *buffer, int length, Step *step, int *error)
{
    int total = 0;
    while (total < length) {
        ERR_clear_error();
        errno = 0;
        const int n = SSL_write(m_ssl, buffer + total, length - total);
        if (n > 0) {
            total += n;
            continue;
        }
        // If SSL_write takes 16384 of 20000 bytes and then wants to wait, the caller gets 16384
        // with WantWrite. It must offer the remaining 3616 again unchanged, since OpenSSL may
        // already have built a record from them.
        const Step why = Classify(n, error);
        // The record that is half out goes again with the bytes after total, which the
        // caller keeps.
        if (total > 0) {
            *step = why;
            return total;
        }
        *step = why;
        return -1;
    }
    *step = Done;
    return total;
}

bool CTlsSession::HasPending() const
{
    return m_ssl && (m_endStep != Done || SSL_has_pending(m_ssl));
}

void CTlsSession::Shutdown()
{
    // SSL_shutdown is an error while a handshake is under way, so an unfinished session just ends.
    if (!m_ssl || m_bShutdown || m_bBroken || !SSL_is_init_finished(m_ssl))
        return;
    m_bShutdown = true;
    ERR_clear_error();
    SSL_shutdown(m_ssl);
    // The outcome is ignored; an error left in the queue would mislead the next OpenSSL call on
    // this thread.
    ERR_clear_error();
}

TlsConnectionInfo CTlsSession::Info() const
{
    TlsConnectionInfo info;
    if (!m_ssl || !SSL_is_init_finished(m_ssl))
        return info;
    info.protocol = SSL_get_version(m_ssl);
    if (const char *cipher = SSL_get_cipher_name(m_ssl))
        info.cipher = cipher;
    const unsigned char *alpn = nullptr;
    unsigned int alpnLength = 0;
    SSL_get0_alpn_selected(m_ssl, &alpn, &alpnLength);
    info.alpn.assign(reinterpret_cast<const char *>(alpn), alpn ? alpnLength : 0);
    // The get0 call lends the certificate without adding a reference, so it is not freed here.
    if (X509 *peer = SSL_get0_peer_certificate(m_ssl)) {
        info.peerSubject = NameText(X509_get_subject_name(peer));
        info.peerFingerprint = CertificateFingerprint(peer);
    }
    return info;
}
