// The rules acting on a relay row of the real main window: a version 2 rules file read at
// start-up replaces what the client sends (a match cut across its writes) and drops what
// the server sends, the row's history saying what went on instead.
#include "shellfixture.h"

#include "shell/autoreplyservice.h"
#include "sockets/autoreply.h"
#include "sockets/relaypair.h"
#include "tests/sockets/testhost.h"
#include "tests/testfiles.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestRelayRulesFrame : public QObject
{
    Q_OBJECT

private slots:
    void rulesRewriteARelayRow()
    {
        ShellFixture f;
        WriteFile(f.path(u"AutoReply.json"_s), R"({"version": 2, "rules": [
  {"match": "regex", "pattern": "PASS=[a-z]+;", "reply": "PASS=***;", "direction": "from-client", "action": "replace"},
  {"match": "contains", "pattern": "NOISE", "direction": "from-server", "action": "drop"}
]})");
        QVERIFY(f.start());
        QCOMPARE(f.frame->AutoReply()->Engine().Rules().size(), size_t(2));
        unsigned serverPort = 0;
        const int listening = peer::TcpListen(&serverPort);
        QVERIFY(f.create(6, u"0"_s, QString::number(serverPort)));
        CCommSocket *relay = f.last();
        QCOMPARE(relay->GetKind(), int(TcpRelay));
        const int client = peer::TcpConnect(relay->GetLocalPort());
        QVERIFY(client >= 0);
        QTRY_VERIFY(f.last()->GetKind() == RelayPair);
        auto *pair = static_cast<CRelayPair *>(f.last());
        QTRY_VERIFY(pair->IsServerConnected());
        const int server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        QVERIFY(server >= 0);

        QVERIFY(peer::SendAll(client, "user PAS"));
        QTRY_COMPARE(pair->RecvHistory().Size(), int64_t(8));
        QVERIFY(peer::SendAll(client, "S=secret; ok"));
        QCOMPARE(peer::ReceiveUpTo(server, 17), std::string("user PASS=***; ok"));
        QVERIFY(peer::SendAll(server, "aNOISEb"));
        QCOMPARE(peer::ReceiveUpTo(client, 2), std::string("ab"));
        QCOMPARE(f.frame->AutoReply()->Engine().Hits(0), int64_t(1));
        QCOMPARE(f.frame->AutoReply()->Engine().Hits(1), int64_t(1));

        // What arrived is kept as it came; what went on instead is sent, with its rule.
        const CRecvHistory &h = pair->RecvHistory();
        std::string received;
        h.Read(0, h.Size(), received);
        QCOMPARE(received, std::string("user PASS=secret; okaNOISEb"));
        // The rest of a read the rules changed goes with it, marked as passed.
        std::vector<int> rules;
        for (const CRelayPair::SentMark &m : pair->SentMarks())
            if (m.mark != CRelayPair::kMarkPassed)
                rules.push_back(m.mark);
        QCOMPARE(rules, (std::vector<int>{0, 1}));
        ::close(client);
        ::close(server);
        ::close(listening);
    }
};

QTEST_MAIN(TestRelayRulesFrame)
#include "tst_relayrules.moc"
