// The TLS kinds from the parameter bar, their list rows, the TLS and multicast dialogs and
// their settings keys, with the real main window.
#include "shellfixture.h"

#include "platform/selfsignedcert.h"
#include "sockets/commsocket.h"
#include "tests/testfiles.h"
#include "views/infolistview.h"
#include "views/multicastdlg.h"
#include "views/socketlistmodel.h"
#include "views/tlssettingsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <sys/stat.h>

// Exercises the main window through its parameter bar, socket list and options, and the two
// dialogs on their own. Each window test builds and starts its own ShellFixture; the dialog tests
// construct the dialog directly and read its Settings() back. Socket kinds are chosen by their
// index in the kind box, so the 4 and 5 given to create() are the TLS Server and TLS Client rows
// of the first test's data. Options are set on the frame before the step that uses them: creating
// a socket, or closing the window, which writes the settings file.
class TestTlsFrame : public QObject
{
    Q_OBJECT

private slots:
    // The three flags say which of the fields 1006, 1004 and 1008 are enabled, in that order.
    // Broadcast at index 3, for example, expects false, true, false: only 1004 takes input.
    void kindItemsAndFields_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hostIp");
        QTest::addColumn<bool>("hostPort");
        QTest::addColumn<bool>("localPort");
        // Values must be streamed in the order and with the types of the columns above; Qt Test
        // turns a plain string literal into the QString that the text column asks for.
        QTest::newRow("TCP Server unchanged") << 0 << "TCP Server" << false << false << true;
        QTest::newRow("Broadcast unchanged") << 3 << "Broadcast" << false << true << false;
        QTest::newRow("TLS Server") << 4 << "TLS Server" << false << false << true;
        QTest::newRow("TLS Client") << 5 << "TLS Client" << true << true << false;
        QTest::newRow("TCP Relay") << 6 << "TCP Relay" << true << true << true;
        QTest::newRow("TLS Relay") << 7 << "TLS Relay" << true << true << true;
        QTest::newRow("UDP Relay") << 8 << "UDP Relay" << true << true << true;
    }
    void kindItemsAndFields()
    {
        QFETCH(int, item);
        QFETCH(QString, text);
        QFETCH(bool, hostIp);
        ShellFixture f;
        QVERIFY(f.start());
        // Nine items match the highest index in the data, 8, so adding a kind means changing this
        // count as well as the rows.
        QCOMPARE(f.kindBox()->count(), 9);
        f.kindBox()->setCurrentIndex(item);
        QCOMPARE(f.kindBox()->currentText(), text);
        QCOMPARE(f.field("1006")->isEnabled(), hostIp);
        QFETCH(bool, hostPort);
        QFETCH(bool, localPort);
        QCOMPARE(f.field("1004")->isEnabled(), hostPort);
        QCOMPARE(f.field("1008")->isEnabled(), localPort);
    }

    // A TLS Server from the bar uses the self-signed certificate of the configuration
    // folder; an unverified TLS Client says so on its row and shows the session in its
    // tooltip; the accepted side becomes current as a TCP accept does.
    void serverAndClientFromTheBar()
    {
        ShellFixture f;
        QVERIFY(f.start());
        // Local port 0 lets the system pick a free port; the client below gets the real one from
        // GetLocalPort().
        QVERIFY(f.create(4, QStringLiteral("0")));
        CCommSocket *server = f.list()->SocketAt(0);
        QCOMPARE(server->GetKind(), int(TlsServer));
        // A listening server does not become current by itself, in contrast to the accepted side
        // checked at the end.
        QVERIFY(f.frame->CurrentSocket() == nullptr);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(f.path(QString::fromLatin1(kSelfSignedKeyName))).constData(), &st), 0);
        // The mask drops the file type bits, so a regular file's 0100600 compares as 0600: the
        // owner may read and write the key, group and others get nothing.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        // Has to be set before the client is created. The row text below shows that the new client
        // took it over.
        f.frame->Options().tls.insecure = true;
        QVERIFY(f.create(5, QStringLiteral("0"), QString::number(server->GetLocalPort()), QStringLiteral("localhost")));
        CCommSocket *client = f.list()->SocketAt(1);
        QCOMPARE(client->GetKind(), int(TlsClient));
        QCOMPARE(CSocketListModel::CellText(*client, 0), QStringLiteral("TLS Client (検証しない)"));
        // Server, client and accepted side make three rows. Both ends live in this process, so the
        // waiting macro must keep the event loop turning for the connection to get anywhere.
        QTRY_COMPARE_WITH_TIMEOUT(f.list()->RowCount(), 3, 20000);
        // A finished handshake alone would not prove that there is a session, so the protocol name
        // must be filled in too before the tooltip is read.
        QTRY_VERIFY_WITH_TIMEOUT(!client->IsHandshaking() && !client->TlsInfo().protocol.empty(), 20000);
        const QString tip = f.list()->model()->index(1, 0).data(Qt::ToolTipRole).toString();
        // TLS 1.3 cipher suite names start with TLS_, so this fixes the protocol version but
        // leaves the negotiated suite open.
        QVERIFY2(tip.startsWith(QStringLiteral("TLSv1.3  TLS_")), qPrintable(tip));
        // The buffer is zeroed and its last byte held back, so the name stays terminated even if
        // gethostname() cuts it short.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        QVERIFY2(tip.contains(QStringLiteral("CN=") + QString::fromLatin1(host)), qPrintable(tip));
        CCommSocket *accepted = f.list()->SocketAt(2);
        QCOMPARE(accepted->GetKind(), int(TlsAccept));
        QCOMPARE(f.frame->CurrentSocket(), accepted);
        QCOMPARE(CSocketListModel::CellText(*accepted, 0), QStringLiteral("TLS Accept"));
        QVERIFY(f.messages.texts.isEmpty());
    }

    // The dialog shows the fingerprint of the certificate a client should pin and gives
    // back what was chosen.
    void tlsDialog()
    {
        QTemporaryDir folder;
        TlsSettings settings;
        // A temporary folder, set before the dialog is built, keeps the compared certificate apart
        // from any in the user's own configuration.
        settings.selfSignedFolder = folder.path().toStdString();
        CTlsSettingsDlg dialog(settings);
        const std::string cert = folder.filePath(QString::fromLatin1(kSelfSignedCertName)).toStdString();
        QCOMPARE(dialog.FingerprintText(),
                 QStringLiteral("SHA-256: ") + QString::fromStdString(CertificateFileFingerprint(cert)));
        dialog.findChild<QCheckBox *>(QStringLiteral("tlsNoVerify"))->setChecked(true);
        dialog.findChild<QLineEdit *>(QStringLiteral("tlsCaFile"))->setText(QStringLiteral("/etc/ssl/certs/ca.pem"));
        // Taken after the edits, since it reports the widgets' present state. It must also carry
        // over selfSignedFolder, which the test changes through no widget.
        const TlsSettings chosen = dialog.Settings();
        QVERIFY(chosen.insecure);
        QCOMPARE(chosen.caFile, std::string("/etc/ssl/certs/ca.pem"));
        QCOMPARE(chosen.selfSignedFolder, settings.selfSignedFolder);
    }

    void multicastDialog()
    {
        CMulticastDlg dialog(MulticastSettings(), {QStringLiteral("lo"), QStringLiteral("eth0")});
        auto *box = dialog.findChild<QComboBox *>(QStringLiteral("multicastInterface"));
        // Two interface names give three entries: index 0 stands for no chosen interface and
        // yields an empty name, and the given names follow in order, so index 2 is eth0.
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("multicastTtl"))->value(), 1);
        QVERIFY(dialog.findChild<QCheckBox *>(QStringLiteral("multicastLoop"))->isChecked());
        QCOMPARE(dialog.Settings().interfaceName, std::string());
        box->setCurrentIndex(2);
        dialog.findChild<QSpinBox *>(QStringLiteral("multicastTtl"))->setValue(8);
        QCOMPARE(dialog.Settings().interfaceName, std::string("eth0"));
        QCOMPARE(dialog.Settings().ttl, 8);
    }

    // Chosen values are kept between runs; a run that chose none writes none of the keys.
    void settingsKeys()
    {
        ShellFixture f;
        const QString ini = f.path(QStringLiteral("Lumox.ini"));
        QVERIFY(f.start());
        // The settings file is written at close, so it is read only after that.
        QVERIFY(f.frame->close());
        QVERIFY(!ReadFile(ini).contains("TLS"));
        QVERIFY(!ReadFile(ini).contains("Multicast"));
        f.stop();

        // Starting the same fixture again keeps its folder, so the next window reads the file the
        // previous one left.
        QVERIFY(f.start());
        // The values differ from what an untouched run has, such as TTL 4 instead of 1 and loop
        // off instead of on, so a key that is not written or not read back fails a check below.
        f.frame->Options().tls.certFile = "/srv/cert.pem";
        f.frame->Options().tls.insecure = true;
        f.frame->Options().multicast.interfaceName = "eth1";
        f.frame->Options().multicast.ttl = 4;
        f.frame->Options().multicast.loop = false;
        QVERIFY(f.frame->close());
        f.stop();
        QVERIFY(f.start());
        const SocketOptions &options = f.frame->Options();
        QCOMPARE(options.tls.certFile, std::string("/srv/cert.pem"));
        QVERIFY(options.tls.insecure);
        QCOMPARE(options.multicast.interfaceName, std::string("eth1"));
        QCOMPARE(options.multicast.ttl, 4);
        QVERIFY(!options.multicast.loop);
        // Never set in this test: the folder follows from where the settings file lies.
        QCOMPARE(options.tls.selfSignedFolder, QFileInfo(ini).absolutePath().toStdString());
    }
};

QTEST_MAIN(TestTlsFrame)
#include "tst_tlsframe.moc"
