#include "sockets/resolve.h"
#include "platform/language.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestResolve : public QObject
{
    Q_OBJECT

private slots:
    void isDottedAddress_data();
    void isDottedAddress();
    void resolveHost_data();
    void resolveHost();
    void hostNameOf();
};

void TestResolve::isDottedAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dotted");
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("short form") << QStringLiteral("127.1") << true;
    // Four parts, each in range, and still expected to be refused: this address does not count as
    // dotted.
    QTest::newRow("all ones") << QStringLiteral("255.255.255.255") << false;
    QTest::newRow("name") << QStringLiteral("localhost") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("five parts") << QStringLiteral("127.1.2.3.4") << false;
}

void TestResolve::isDottedAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, dotted);
    QCOMPARE(IsDottedAddress(text.toStdString()), dotted);
}

void TestResolve::resolveHost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::newRow("dotted with a name") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1")
                                        << QStringLiteral("localhost");
    QTest::newRow("name") << QStringLiteral("localhost") << QStringLiteral("127.0.0.1")
                          << QStringLiteral("localhost");
}

void TestResolve::resolveHost()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(QString, name);
    std::string a, n;
    // The address comes back first and the name second; both are filled whichever of the two was
    // given.
    QVERIFY(ResolveHost(a, n, text.toStdString()));
    QCOMPARE(QString::fromStdString(a), address);
    QCOMPARE(QString::fromStdString(n), name);
}

void TestResolve::hostNameOf()
{
    QCOMPARE(GetHostNameOf("127.0.0.1"), std::string("localhost"));
    QCOMPARE(GetHostNameOf("localhost"), std::string("localhost"));
    QCOMPARE(ForwardLookupAddress("localhost"), std::optional<std::string>("127.0.0.1"));
    // Given a name, the reverse lookup yields no value, while GetHostNameOf above returns
    // localhost for either form.
    QCOMPARE(ReverseLookupName("localhost"), std::nullopt);
}

QTEST_GUILESS_MAIN(TestResolve)
#include "tst_resolve.moc"
