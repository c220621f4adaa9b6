/*
 * Tests the dialog whose buttons send text from a CTxView and whose check boxes flip that view's
 * flags. What a button sends travels through a real socket to a loopback peer, and the tests
 * compare the bytes that arrive there. Hiding the dialog is reported through the frame's
 * sendDlgShown. Fixture, owner window, view and dialog are built anew for each test, and the owner
 * is torn down before the socket and the frame.
 */
#include "views/sendcommanddlg.h"

#include "codecs/escapeencoder.h"
#include "sockets/commsocket.h"
#include "tests/msgcapture.h"
#include "tests/views/txview_testframe.h"
#include "views/dialogunits.h"
#include "views/placement.h"
#include "views/txview.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

class TestSendCommandDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void template142();
    void buttonsSend_data();
    void buttonsSend();
    void boxesFlipTheFlags();
    void enterOnButton_data();
    void enterOnButton();
    void escapeAndCloseHide_data();
    void escapeAndCloseHide();
    void placeBesideOwner_data();
    void placeBesideOwner();

private:
    // Controls are found by object name, which is the control's number as text. An unknown number
    // gives null, so template142 checks the pointer first.
    QPushButton *button(const char *id) { return m_dlg->findChild<QPushButton *>(QString::fromLatin1(id)); }
    QCheckBox *box(const char *id) { return m_dlg->findChild<QCheckBox *>(QString::fromLatin1(id)); }

    std::unique_ptr<TestFrame> m_frame;
    std::unique_ptr<MessageCapture> m_boxes;
    std::unique_ptr<LoopbackPeer> m_peer;
    std::unique_ptr<CCommSocket> m_socket;
    std::unique_ptr<QWidget> m_owner;
    // This view and the dialog below are created with m_owner as parent, so they are deleted along
    // with it and must not be deleted here.
    CTxView *m_view = nullptr;
    CSendCommandDlg *m_dlg = nullptr;
};

void TestSendCommandDlg::initTestCase()
{
    InitControlCodeTable();
}

void TestSendCommandDlg::init()
{
    // A failure returns before the widgets exist, and QtTest then skips the test function, so the
    // null pointers are not used.
    QVERIFY(OpenSendFixture(m_frame, m_boxes, m_peer, m_socket));
    m_owner = std::make_unique<QWidget>();
    m_owner->setGeometry(100, 80, 500, 400);
    m_view = new CTxView(m_owner.get());
    // Both flags are set before the dialog is made, because it ticks its boxes from them only at
    // that moment.
    m_view->SetCrLfAddFlag(1);
    m_view->SetCrSendFlag(1);
    m_dlg = new CSendCommandDlg(m_owner.get(), m_view);
    m_frame->window = m_owner.get();
}

void TestSendCommandDlg::cleanup()
{
    // Goes first because it takes the view and the dialog with it, while the socket and the frame
    // they work with still exist.
    m_owner.reset();
    m_socket.reset();
    m_peer.reset();
    m_boxes.reset();
    m_frame.reset();
}

void TestSendCommandDlg::template142()
{
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("送信指示"));
    QCOMPARE(m_dlg->size(), DluSize(143, 226));
    QVERIFY(!m_dlg->isModal());
    // Made beside its owner: 50 pixels over its right edge, 30 below its top.
    QCOMPARE(m_dlg->pos(), QPoint(100 + 500 - 50, 80 + 30));
    // The dialog has not been shown, so isVisible would be false for every control; isVisibleTo
    // asks whether the control would show along with the dialog.
    for (const char *id : {"1012", "1009", "1013", "1010"})
        QVERIFY2(button(id) && button(id)->isVisibleTo(m_dlg), id);
    QCOMPARE(button("1012")->geometry(), DluRect(6, 7, 37, 20));
    for (const char *id : {"1", "2"})
        QVERIFY2(button(id) && !button(id)->isEnabled() && !button(id)->isVisibleTo(m_dlg), id);
    // Ticked from the view's flags as they were when it was made.
    QVERIFY(box("1011")->isChecked());
    QVERIFY(box("1014")->isChecked());
    QVERIFY(box("1033")->isChecked());
    m_view->SetCtrlCodeFlag(0);
    // The first dialog was ticked before the flag changed, so a new one is needed. As a local it
    // is destroyed before m_owner and removes itself from the owner's children.
    CSendCommandDlg second(m_owner.get(), m_view);
    QVERIFY(!second.findChild<QCheckBox *>(QStringLiteral("1014"))->isChecked());
}

void TestSendCommandDlg::buttonsSend_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("sent");
    // Lines "a<01>", "b", empty, "c" with "<01>" selected; CR LF adding on.
    QTest::newRow("1012 line") << QStringLiteral("1012") << QByteArray("a\x01\r\n");
    // The block starts at the line of the selection and stops before the empty line, so "c" stays
    // out.
    QTest::newRow("1009 block") << QStringLiteral("1009") << QByteArray("a\x01\r\nb\r\n");
    QTest::newRow("1013 selection") << QStringLiteral("1013") << QByteArray("\x01\r\n");
    QTest::newRow("1010 whole text, no CR LF added") << QStringLiteral("1010") << QByteArray("a\x01\r\nb\r\n\r\nc");
}

void TestSendCommandDlg::buttonsSend()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, sent);
    m_view->SetSendText("a<01>\r\nb\r\n\r\nc");
    // Offsets 1 to 5 cover the four characters "<01>", which go out as the single byte 01. The
    // same selection lies in the first line, which is the line button 1012 sends.
    m_view->SetSel(1, 5);
    m_dlg->show();
    QTest::mouseClick(m_dlg->findChild<QPushButton *>(id), Qt::LeftButton);
    QCOMPARE(m_peer->take(), sent);
    QVERIFY(m_boxes->texts.isEmpty());
}

void TestSendCommandDlg::boxesFlipTheFlags()
{
    m_dlg->show();
    QTest::mouseClick(box("1011"), Qt::LeftButton);
    QTest::mouseClick(box("1014"), Qt::LeftButton);
    QCOMPARE(m_view->GetCrLfAddFlag(), 0);
    QCOMPARE(m_view->GetCtrlCodeFlag(), 0);
    // Box 1033 has not been clicked, so its flag must still be 1.
    QCOMPARE(m_view->GetCrSendFlag(), 1);
    QTest::mouseClick(box("1033"), Qt::LeftButton);
    QCOMPARE(m_view->GetCrSendFlag(), 0);
    QVERIFY(!box("1033")->isChecked());
    // A click flips the flag whatever the box shows.
    m_view->SetCrSendFlag(1);
    // The box is unticked while the flag is 1, so this click ticks the box and yet takes the flag
    // to 0. A handler that copied the box's state would give 1.
    QTest::mouseClick(box("1033"), Qt::LeftButton);
    QCOMPARE(m_view->GetCrSendFlag(), 0);
}

void TestSendCommandDlg::enterOnButton_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<QByteArray>("sent");
    // Lines "a", "b"; caret in "a"; CR LF adding on.
    QTest::newRow("1012 Return") << QStringLiteral("1012") << false << QByteArray("a\r\n");
    QTest::newRow("1012 keypad Enter") << QStringLiteral("1012") << true << QByteArray("a\r\n");
    QTest::newRow("1009 Return") << QStringLiteral("1009") << false << QByteArray("a\r\nb\r\n");
    QTest::newRow("1010 Return") << QStringLiteral("1010") << false << QByteArray("a\r\nb");
    // Enter on a check box is the dialog's default action: nothing.
    QTest::newRow("1011 check box") << QStringLiteral("1011") << false << QByteArray();
    QTest::newRow("1033 keypad Enter") << QStringLiteral("1033") << true << QByteArray();
}

// Enter on a focused push button presses it, as Space does; elsewhere it does nothing,
// and it never closes the dialog.
void TestSendCommandDlg::enterOnButton()
{
    QFETCH(QString, id);
    QFETCH(bool, keypad);
    QFETCH(QByteArray, sent);
    m_view->SetSendText("a\r\nb");
    m_view->SetSel(0, 0);
    // Set by hand because the test shows the dialog itself. If Enter hid the dialog, this would
    // drop to 0.
    m_frame->sendDlgShown = 1;
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    QWidget *focus = m_dlg->findChild<QWidget *>(id);
    focus->setFocus();
    // Remembered because Enter on the focused check box must not toggle it.
    const bool ticked = box("1011")->isChecked();
    QTest::keyClick(focus, keypad ? Qt::Key_Enter : Qt::Key_Return, keypad ? Qt::KeypadModifier : Qt::NoModifier);
    if (sent.isEmpty())
        QVERIFY(m_peer->quiet());
    else
        QCOMPARE(m_peer->take(), sent);
    QCOMPARE(box("1011")->isChecked(), ticked);
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(m_frame->sendDlgShown, 1);
    QVERIFY(m_boxes->texts.isEmpty());
}

void TestSendCommandDlg::escapeAndCloseHide_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("close box") << false;
}

void TestSendCommandDlg::escapeAndCloseHide()
{
    QFETCH(bool, escape);
    const QPointer<CSendCommandDlg> dlg(m_dlg);
    // The second round shows that a hidden dialog can be opened and hidden again. The QPointer
    // turns null if closing deletes the dialog, so it is checked before m_dlg is used.
    for (int round = 0; round < 2; ++round) {
        m_frame->sendDlgShown = 1;
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
        if (escape)
            QTest::keyClick(m_dlg, Qt::Key_Escape);
        else
            m_dlg->close();
        QVERIFY(dlg);
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_frame->sendDlgShown, 0);
    }
}

void TestSendCommandDlg::placeBesideOwner_data()
{
    // dx counts from the owner's right edge and dy from its top. A negative dx overlaps the owner:
    // with x 100, width 500 and dx -50 the dialog starts at 550.
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("send dialog") << -50 << 30;
    QTest::newRow("tool dialog") << -150 << 30;
    QTest::newRow("outside") << 20 << -10;
}

void TestSendCommandDlg::placeBesideOwner()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    m_owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_owner.get()));
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    // Read only once both windows are exposed, since the frame around a window is not known
    // before. The right edge is x plus width, because QRect::right() is one less.
    const QRect owner = m_owner->frameGeometry();
    const QSize size = m_dlg->frameGeometry().size();
    PlaceBesideOwner(m_dlg, m_owner.get(), dx, dy);
    QCOMPARE(m_dlg->frameGeometry(), QRect(QPoint(owner.x() + owner.width() + dx, owner.y() + dy), size));
    // After the owner moves, placing again follows it.
    m_owner->move(owner.topLeft() + QPoint(37, 11));
    PlaceBesideOwner(m_dlg, m_owner.get(), dx, dy);
    // The owner was only moved, so its old width still holds and the dialog must shift by the same
    // 37 and 11.
    QCOMPARE(m_dlg->frameGeometry().topLeft(),
             QPoint(owner.x() + 37 + owner.width() + dx, owner.y() + 11 + dy));
}

QTEST_MAIN(TestSendCommandDlg)
#include "tst_sendcommanddlg.moc"
