// Deleting a TCP socket whose send is still under way says how many bytes did not go.
#include "tests/shell/shellfixture.h"

#include "shell/mainframe.h"
#include "sockets/commsocket.h"
#include "views/cmdtarget.h"
#include "views/infolistview.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDeleteWhileSending : public QObject
{
    Q_OBJECT
private slots:
    void deleteNamesUnsentBytes()
    {
        ShellFixture s;
        QVERIFY(s.start());
        Peer listener(SOCK_STREAM);
        QVERIFY(listener.listen());
        QVERIFY(s.create(TcpClient, u"0"_s, QString::number(listener.port())));
        CCommSocket *client = s.last();
        QTRY_VERIFY(client->GetLocalPort() != 0);
        // The peer never reads: most of a 32 MB send has to wait.
        const std::string big(size_t(32) << 20, 'z');
        QCOMPARE(client->SendData(big.data(), int(big.size())), int(big.size()));
        QVERIFY(client->PendingSendBytes() > 0);
        const size_t unsent = client->PendingSendBytes();
        s.clickRow(0);
        s.frame->Dispatch(ID_LIST_DELETE);
        QCOMPARE(s.list()->RowCount(), 0);
        QCOMPARE(s.messages.texts.size(), 1);
        QVERIFY2(s.messages.texts.first().contains(QRegularExpression(u"= *%1 Byte"_s.arg(unsent))),
                 qPrintable(s.messages.texts.first()));
    }
};

QTEST_MAIN(TestDeleteWhileSending)
#include "tst_deletewhilesending.moc"
