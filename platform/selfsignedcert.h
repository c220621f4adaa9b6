#pragma once
// The certificate a TLS server uses when the user chose none: made once in the
// configuration folder and reused.
#include <QString>

#include <string>

// Names of the pair inside the folder.
inline constexpr const char *kSelfSignedCertName = "tls-selfsigned.crt";
inline constexpr const char *kSelfSignedKeyName = "tls-selfsigned.key";

// Fills the paths of folder's pair, making it first when it is missing, unreadable or
// expired: EC P-256, the host's name and "localhost" as subject alternative names, valid
// for one year; the key file is created with mode 0600. false with the reason in words.
bool EnsureSelfSignedCertificate(const std::string &folder, std::string *certFile, std::string *keyFile,
                                 QString *error);

// The SHA-256 fingerprint of the first certificate in a PEM file, as colon-separated
// upper-case hex; empty when it cannot be read.
std::string CertificateFileFingerprint(const std::string &certFile);
