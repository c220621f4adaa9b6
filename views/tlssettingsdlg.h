#pragma once
// "TLS 設定": the TLS server's certificate and key, how a TLS client checks servers, and
// which sides of a TLS relay speak TLS.
#include "sockets/socketoptions.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

class CTlsSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    // settings.selfSignedFolder holds the certificate used when none is chosen.
    explicit CTlsSettingsDlg(const TlsSettings &settings, QWidget *owner = nullptr);

    // The dialog's choice (OK pressed or not).
    TlsSettings Settings() const;
    // The SHA-256 text shown for the server's certificate.
    QString FingerprintText() const;

private:
    void ShowFingerprint();
    void Browse(QLineEdit *edit, const QString &title);

    TlsSettings m_settings;
    QLineEdit *m_pCert = nullptr;
    QLineEdit *m_pKey = nullptr;
    QLineEdit *m_pCaFile = nullptr;
    QCheckBox *m_pNoVerify = nullptr;
    QCheckBox *m_pRelayIn = nullptr;
    QCheckBox *m_pRelayOut = nullptr;
    QLabel *m_pFingerprint = nullptr;
};
