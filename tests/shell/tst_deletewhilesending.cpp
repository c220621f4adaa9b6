// Deleting a TCP socket whose send is still under way says how many bytes did not go,
// and that the user's delete is why.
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
        // The queue as not sent, what the kernel still held apart: together all but what
        // the peer's buffer took.
        const QRegularExpressionMatch m = QRegularExpression(
            u"^送信が終わる前にユーザーが削除しました.*未送信= (\\d+) Byte   送信済み・相手の確認なし= (\\d+) Byte"_s,
            QRegularExpression::DotMatchesEverythingOption).match(s.messages.texts.first());
        QVERIFY2(m.hasMatch(), qPrintable(s.messages.texts.first()));
        const size_t reported = m.captured(1).toULongLong();
        const size_t unconfirmed = m.captured(2).toULongLong();
        QVERIFY2(reported == unsent && unconfirmed > 0 && reported + unconfirmed <= big.size(),
                 qPrintable(s.messages.texts.first()));
    }
};

QTEST_MAIN(TestDeleteWhileSending)
#include "tst_deletewhilesending.moc"
