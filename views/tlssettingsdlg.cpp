#include "views/tlssettingsdlg.h"

#include "platform/selfsignedcert.h"
#include "views/dialogunits.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString Local(const std::string &text) { return QString::fromLocal8Bit(text.c_str()); }
std::string Local(const QString &text) { return text.toLocal8Bit().toStdString(); }

} // namespace

CTlsSettingsDlg::CTlsSettingsDlg(const TlsSettings &settings, QWidget *owner)
    : QDialog(owner), m_settings(settings)
{
    setObjectName(QStringLiteral("CTlsSettingsDlg"));
    setWindowTitle(tr("TLS 設定"));
    setFont(DialogFont());
    setFixedSize(DluSize(300, 210));

    auto *server = new QGroupBox(tr("TLS Server"), this);
    PlaceDlu(server, 7, 7, 286, 82);
    auto row = [this](const QString &text, int y, const QString &name, const std::string &value, const QString &title) {
        auto *label = new QLabel(text, this);
        PlaceDlu(label, 14, y + 2, 60, 10);
        auto *edit = new QLineEdit(Local(value), this);
        edit->setObjectName(name);
        PlaceDlu(edit, 76, y, 170, 12);
        auto *browse = new QPushButton(tr("参照..."), this);
        browse->setObjectName(name + QStringLiteral("Browse"));
        PlaceDlu(browse, 250, y, 36, 12);
        connect(browse, &QPushButton::clicked, this, [this, edit, title] { Browse(edit, title); });
        return edit;
    };
    m_pCert = row(tr("証明書ファイル"), 20, QStringLiteral("tlsCertFile"), settings.certFile, tr("証明書ファイル (PEM)"));
    m_pKey = row(tr("鍵ファイル"), 36, QStringLiteral("tlsKeyFile"), settings.keyFile, tr("鍵ファイル (PEM)"));
    auto *hint = new QLabel(tr("どちらも空のときは自己署名証明書を使います"), this);
    PlaceDlu(hint, 14, 52, 272, 10);
    m_pFingerprint = new QLabel(this);
    m_pFingerprint->setObjectName(QStringLiteral("tlsFingerprint"));
    m_pFingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pFingerprint->setWordWrap(true);
    PlaceDlu(m_pFingerprint, 14, 63, 272, 22);

    auto *client = new QGroupBox(tr("TLS Client"), this);
    PlaceDlu(client, 7, 94, 286, 56);
    m_pCaFile = row(tr("CA ファイル"), 107, QStringLiteral("tlsCaFile"), settings.caFile, tr("CA ファイル (PEM)"));
    auto *store = new QLabel(tr("サーバーの証明書はシステムの証明書ストアと CA ファイルで検証します"), this);
    PlaceDlu(store, 14, 122, 272, 10);
    m_pNoVerify = new QCheckBox(tr("検証しない"), this);
    m_pNoVerify->setObjectName(QStringLiteral("tlsNoVerify"));
    m_pNoVerify->setChecked(settings.insecure);
    PlaceDlu(m_pNoVerify, 14, 134, 200, 12);

    // A relay's sides: the accepting one with the server's certificate above, the
    // connecting one checked as a client's.
    auto *relay = new QGroupBox(tr("TLS Relay"), this);
    PlaceDlu(relay, 7, 155, 286, 28);
    m_pRelayIn = new QCheckBox(tr("受け側 TLS"), this);
    m_pRelayIn->setObjectName(QStringLiteral("tlsRelayIn"));
    m_pRelayIn->setChecked(settings.relayIn);
    PlaceDlu(m_pRelayIn, 14, 167, 120, 12);
    m_pRelayOut = new QCheckBox(tr("接続側 TLS"), this);
    m_pRelayOut->setObjectName(QStringLiteral("tlsRelayOut"));
    m_pRelayOut->setChecked(settings.relayOut);
    PlaceDlu(m_pRelayOut, 150, 167, 120, 12);

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    PlaceDlu(ok, 186, 190, 50, 14);
    auto *cancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("2"));
    PlaceDlu(cancel, 243, 190, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pCert, &QLineEdit::editingFinished, this, &CTlsSettingsDlg::ShowFingerprint);
    ShowFingerprint();
}

TlsSettings CTlsSettingsDlg::Settings() const
{
    TlsSettings settings = m_settings;
    settings.certFile = Local(m_pCert->text().trimmed());
    settings.keyFile = Local(m_pKey->text().trimmed());
    settings.caFile = Local(m_pCaFile->text().trimmed());
    settings.insecure = m_pNoVerify->isChecked();
    settings.relayIn = m_pRelayIn->isChecked();
    settings.relayOut = m_pRelayOut->isChecked();
    return settings;
}

QString CTlsSettingsDlg::FingerprintText() const { return m_pFingerprint->text(); }

void CTlsSettingsDlg::ShowFingerprint()
{
    std::string cert = Local(m_pCert->text().trimmed());
    QString error;
    if (cert.empty()) {
        // Made now if it does not exist yet, so that its fingerprint can be given to clients.
        std::string key;
        if (!EnsureSelfSignedCertificate(m_settings.selfSignedFolder, &cert, &key, &error)) {
            m_pFingerprint->setText(error);
            return;
        }
    }
    const std::string fingerprint = CertificateFileFingerprint(cert);
    m_pFingerprint->setText(fingerprint.empty() ? tr("証明書を読めません")
                                                : tr("SHA-256: %1").arg(QString::fromLatin1(fingerprint.c_str())));
}

void CTlsSettingsDlg::Browse(QLineEdit *edit, const QString &title)
{
    const QString path = QFileDialog::getOpenFileName(this, title, edit->text(), tr("PEM (*.pem *.crt *.key);;*"));
    if (path.isEmpty())
        return;
    edit->setText(path);
    if (edit == m_pCert)
        ShowFingerprint();
}
