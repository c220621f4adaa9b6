#include "platform/selfsignedcert.h"

#include "platform/tlscontext.h"

#include <QCoreApplication>
#include <QDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

template <typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;

X509Ptr ReadCertificate(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "re");
    if (!file)
        return nullptr;
    X509Ptr certificate(PEM_read_X509(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    return certificate;
}

bool Usable(const std::string &certFile, const std::string &keyFile)
{
    const X509Ptr certificate = ReadCertificate(certFile);
    if (!certificate || ::access(keyFile.c_str(), R_OK) != 0)
        return false;
    return X509_cmp_current_time(X509_get0_notAfter(certificate.get())) > 0;
}

bool AddName(X509 *certificate, const std::string &alternativeNames)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension =
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, alternativeNames.c_str());
    if (!extension)
        return false;
    const bool ok = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

// Writes through a new file beside the target, renamed over it when whole, so that a
// reader never sees half a key and the mode is right from the first byte.
bool WritePem(const std::string &path, mode_t mode, const std::function<bool(FILE *)> &write)
{
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    ::fchmod(fd, mode);
    FILE *file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    bool ok = write(file);
    ok = std::fflush(file) == 0 && ::fsync(fd) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

bool EnsureSelfSignedCertificate(const std::string &folder, std::string *certFile, std::string *keyFile,
                                 QString *error)
{
    const std::string cert = folder + '/' + kSelfSignedCertName;
    const std::string key = folder + '/' + kSelfSignedKeyName;
    *certFile = cert;
    *keyFile = key;
    if (Usable(cert, key))
        return true;

    auto fail = [error](const QString &reason) {
        if (error)
            *error = QCoreApplication::translate("CTlsContext", "自己署名証明書を作成できません: %1").arg(reason);
        return false;
    };
    if (!QDir().mkpath(QString::fromLocal8Bit(folder.c_str())))
        return fail(QString::fromLocal8Bit(folder.c_str()));

    const KeyPtr pkey(EVP_EC_gen("P-256"));
    X509Ptr certificate(X509_new());
    if (!pkey || !certificate)
        return fail(QString::fromStdString(TlsErrorText()));
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !*host)
        std::strcpy(host, "localhost");
    X509 *x = certificate.get();
    X509_set_version(x, 2);
    // A random serial: a client that saw an older certificate of this host must not
    // take the new one for it.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return fail(QString::fromStdString(TlsErrorText()));
    serial[0] &= 0x7F;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 365L * 24 * 3600);
    X509_set_pubkey(x, pkey.get());
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(host), -1, -1,
                               0);
    X509_set_issuer_name(x, name);
    std::string names = "DNS:localhost";
    if (std::strcmp(host, "localhost") != 0)
        names = std::string("DNS:") + host + ",DNS:localhost";
    if (!AddName(x, names) || X509_sign(x, pkey.get(), EVP_sha256()) == 0)
        return fail(QString::fromStdString(TlsErrorText()));

    const bool keyWritten = WritePem(key, 0600, [&](FILE *file) {
        return PEM_write_PrivateKey(file, pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    if (!keyWritten)
        return fail(QString::fromLocal8Bit(key.c_str()) + QStringLiteral(" (")
                    + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'));
    const bool certWritten = WritePem(cert, 0644, [&](FILE *file) { return PEM_write_X509(file, x) == 1; });
    if (!certWritten)
        return fail(QString::fromLocal8Bit(cert.c_str()) + QStringLiteral(" (")
                    + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'));
    return true;
}

std::string CertificateFileFingerprint(const std::string &certFile)
{
    const X509Ptr certificate = ReadCertificate(certFile);
    return CertificateFingerprint(certificate.get());
}
