// A file dropped on the window opens as the send text through the document, whichever
// pane, bar or field it lands on.
#include "shellfixture.h"

#include "shell/lumotdoc.h"

#include "tests/testfiles.h"

#include <QDropEvent>
#include <QMimeData>

// Five data rows run one test body, and Qt Test calls init and cleanup around each row, so a drop
// never meets the document another row opened. The row's name picks the receiving widget, which
// then gets the enter, move and drop events in that order.
class TestFileDrop : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
        QVERIFY(QTest::qWaitForWindowExposed(m_shell->frame));
    }
    void cleanup() { m_shell.reset(); }

    void dropOpensFile_data();
    void dropOpensFile();

private:
    std::unique_ptr<ShellFixture> m_shell;
};

void TestFileDrop::dropOpensFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("send pane") << "send";
    QTest::newRow("receive pane") << "receive";
    QTest::newRow("socket list") << "list";
    QTest::newRow("Host IP field") << "1006";
    QTest::newRow("window") << "frame";
}

// The drag is offered to the widget under the pointer, as the window system does.
void TestFileDrop::dropOpensFile()
{
    QFETCH(QString, target);
    ShellFixture &s = *m_shell;
    // In a Qt scroll area the viewport is the child under the pointer, so the panes and the list
    // are addressed through theirs. A name outside the four compared ones falls through to the
    // field "1006".
    QWidget *widget = target == u"send"      ? s.tx()->viewport()
                      : target == u"receive" ? static_cast<QWidget *>(s.rx()->viewport())
                      : target == u"list"    ? s.list()->viewport()
                      : target == u"frame"   ? static_cast<QWidget *>(s.frame)
                                             : s.field("1006");
    // A known text in the field shows at the end that the drop did not insert the file's URL
    // there.
    s.field("1006")->setText(QStringLiteral("127.0.0.1"));
    s.tx()->SetSendText("typed");
    // SetSendText comes first, then the flag is cleared, so that no save question stands between
    // the drop and the opening.
    s.tx()->SetModified(false);
    const QString file = s.path(QStringLiteral("dropped.txt"));
    WriteFile(file, "dropped\r\n\x82\xa0");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    const QPoint at(widget->width() / 2, widget->height() / 2);

    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    QVERIFY(enter.isAccepted());
    // The window system offers the move as the enter was answered.
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(enter.isAccepted());
    QCoreApplication::sendEvent(widget, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    QVERIFY(drop.isAccepted());
    // The source offers copy and move. The drop must settle on copy, since a source told that its
    // file was moved may delete the original.
    QCOMPARE(drop.dropAction(), Qt::CopyAction);

    QCOMPARE(s.tx()->GetSendText(), std::string("dropped\r\n\x82\xa0"));
    QCOMPARE(CLumotDoc::Instance()->GetPathName(), file);
    QCOMPARE(s.frame->windowTitle(), QStringLiteral("dropped.txt - Lumox"));
    QVERIFY(!s.tx()->IsModified());
    QCOMPARE(s.field("1006")->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(s.messages.texts.isEmpty());
}

QTEST_MAIN(TestFileDrop)
#include "tst_filedrop.moc"
