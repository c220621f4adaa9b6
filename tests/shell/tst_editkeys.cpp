// The edit keys pressed while the socket list has the focus: they follow the command
// routing to the send view, with the command's state as of the key press.
#include "shellfixture.h"

#include <QApplication>
#include <QClipboard>

class TestEditKeys : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
        QVERIFY(QTest::qWaitForWindowActive(m_shell->frame));
        // A row, so that the list has a current cell it could copy.
        QVERIFY(m_shell->create(UdpSocket, QStringLiteral("0"), QString::number(m_peer.port())));
    }
    void cleanup() { m_shell.reset(); }

    void keysFromTheList_data();
    void keysFromTheList();

private:
    Peer m_peer{SOCK_DGRAM};
    std::unique_ptr<ShellFixture> m_shell;
};

void TestEditKeys::keysFromTheList_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("sendText");
    QTest::addColumn<QString>("clipboardAfter");
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    // The send text is "ABC" with its first selectionEnd characters selected.
    QTest::newRow("Ctrl+C copies the send selection") << int(Qt::Key_C) << ctrl << 2 << "zz" << "ABC" << "AB";
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << ctrl << 2 << "zz" << "ABC" << "AB";
    QTest::newRow("Ctrl+C without a selection copies nothing") << int(Qt::Key_C) << ctrl << 0 << "zz" << "ABC" << "zz";
    QTest::newRow("Ctrl+X cuts from the send text") << int(Qt::Key_X) << ctrl << 2 << "zz" << "C" << "AB";
    QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << shift << 1 << "zz" << "BC" << "A";
    QTest::newRow("Ctrl+V pastes into the send text") << int(Qt::Key_V) << ctrl << 2 << "xy" << "xyC" << "xy";
    QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << shift << 0 << "xy" << "xyABC" << "xy";
}

// Each state is set just before the key, with no event processed in between.
void TestEditKeys::keysFromTheList()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, selectionEnd);
    QFETCH(QString, clipboard);
    QFETCH(QString, sendText);
    QFETCH(QString, clipboardAfter);
    ShellFixture &s = *m_shell;
    s.list()->setFocus();
    QVERIFY(s.list()->hasFocus());
    QCOMPARE(s.frame->ActiveView(), static_cast<QWidget *>(s.list()));
    s.list()->SetSelectionMark(0);
    s.tx()->SetSendText("ABC");
    s.tx()->SetSel(0, selectionEnd);
    QApplication::clipboard()->setText(clipboard);
    QTest::keyClick(s.list(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QString::fromStdString(s.tx()->GetSendText()), sendText);
    QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
    QVERIFY(s.list()->hasFocus());
}

QTEST_MAIN(TestEditKeys)
#include "tst_editkeys.moc"
