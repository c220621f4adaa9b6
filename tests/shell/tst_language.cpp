// The real window and its dialogs in each language: English texts under "en", the
// Japanese source texts under "ja", and under "en" no Japanese left anywhere.
#include "shellfixture.h"

#include "platform/language.h"
#include "history/historybudget.h"
#include "shell/historystatus.h"
#include "shell/receivepacer.h"
#include "shell/statuspanes.h"
#include "shell/strings.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"
#include "views/framepanel.h"
#include "views/reconnectdlg.h"
#include "views/rxview.h"
#include "views/repeatsenddlg.h"
#include "views/sendcommanddlg.h"
#include "views/widgetmessagebox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Kana, kanji and full-width forms (half-width katakana among them).
const QRegularExpression kJapanese(u"[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]"_s);

// Every text that an object of the tree shows or tips, with the object that shows it.
QStringList shownTexts(QObject *root)
{
    QStringList texts;
    QList<QObject *> objects = root->findChildren<QObject *>();
    // findChildren returns only descendants, so root is put in front by hand; without it a
    // dialog's own window title would not be read.
    objects.prepend(root);
    for (QObject *o : std::as_const(objects)) {
        const auto add = [&](const QString &text) {
            if (!text.isEmpty())
                texts << u"%1 \"%2\": %3"_s.arg(QString::fromLatin1(o->metaObject()->className()),
                                                 o->objectName(), text);
        };
        // The texts are read as properties by name, so one loop serves widgets, actions and menus
        // alike. An object without the property gives an invalid QVariant, which the type check
        // below drops, as it does a property of that name with another type.
        for (const char *property : {"text", "title", "windowTitle", "toolTip", "statusTip", "placeholderText"}) {
            const QVariant value = o->property(property);
            if (value.metaType() == QMetaType::fromType<QString>())
                add(value.toString());
        }
        // A combo box keeps its items in a model, not in any of the properties above, so each item
        // is asked for, not just the current one.
        if (auto *combo = qobject_cast<QComboBox *>(o)) {
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i));
        }
        // Column headings come from the model too. A model that sets none answers with Qt's
        // default section numbers, which do no harm to a search for Japanese.
        if (auto *view = qobject_cast<QAbstractItemView *>(o); view && view->model()) {
            for (int c = 0; c < view->model()->columnCount(); ++c)
                add(view->model()->headerData(c, Qt::Horizontal).toString());
        }
    }
    return texts;
}

// The filter runs over the whole entry, class and object name included, so an object name in
// Japanese would be reported as well. An empty list means nothing was found.
QStringList japaneseTexts(QObject *root) { return shownTexts(root).filter(kJapanese); }

// Runs fn on the modal dialog that the next command opens, once it is up, then closes it;
// fn gets nullptr when none comes.
void onNextModal(std::function<void(QWidget *)> fn)
{
    // Call this before the command: a modal dialog runs its own event loop and the command does
    // not return until it closes, so only a timer already running can reach it. What fn captures
    // by reference must still exist when the timer fires.
    auto *poll = new QTimer(qApp);
    // The count is shared through a pointer because the lambda is not mutable and cannot change a
    // captured int.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, tries, fn] {
        QWidget *modal = QApplication::activeModalWidget();
        // The 500th tick without a dialog falls through with nullptr; at 10 ms a tick that is
        // about five seconds of waiting.
        if (!modal && ++*tries < 500)
            return;
        // deleteLater, because this runs inside the timer's own signal. The stop comes before fn,
        // so that an event loop run by fn cannot fire the timer again and call fn twice.
        poll->deleteLater();
        poll->stop();
        fn(modal);
        // reject() ends a dialog with the result of a cancel, which lets the blocked command
        // return; a modal widget that is no QDialog can only be closed.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else if (modal)
            modal->close();
    });
    poll->start(10);
}

// The text as drawn: "&&" is one ampersand, a single one marks the mnemonic.
QString withoutMnemonics(const QString &text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the ampersand and takes the next character as it is: "&Open" gives "Open", and in
        // "A&&B" the second ampersand is kept, giving "A&B". One at the very end has nothing to
        // mark and stays.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

// Where a label, button or check box draws its text, and the text; false for other widgets.
bool textRoom(QWidget *w, QString *text, QRect *room, bool *wraps)
{
    *wraps = false;
    // A label's room is its contents rectangle less the margin on all four sides and the indent on
    // the side it is aligned to. An ampersand is a mnemonic only in a label with a buddy; in
    // others QLabel draws it, so it has to be measured.
    if (auto *label = qobject_cast<QLabel *>(w)) {
        // Rich text is left out: the font metrics used by cutTexts would measure its tags as if
        // they were drawn.
        if (label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return false;
        *text = label->buddy() ? withoutMnemonics(label->text()) : label->text();
        *room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        // A negative indent asks QLabel to choose: half the width of an "x" when the label has a
        // frame, none otherwise. With an "x" of 8 pixels a framed label loses 4. Without a frame
        // the value stays negative and the test below skips it.
        int indent = label->indent();
        if (indent < 0 && label->frameWidth() > 0)
            indent = label->fontMetrics().horizontalAdvance(u'x') / 2;
        if (indent > 0)
            room->adjust(label->alignment() & Qt::AlignLeft ? indent : 0, 0,
                         label->alignment() & Qt::AlignRight ? -indent : 0, 0);
        *wraps = label->wordWrap();
        return true;
    }
    auto *button = qobject_cast<QAbstractButton *>(w);
    // Other buttons, tool buttons for one, are refused here because only these three kinds have a
    // contents rectangle chosen below.
    if (!button || (!qobject_cast<QPushButton *>(w) && !qobject_cast<QCheckBox *>(w) && !qobject_cast<QRadioButton *>(w)))
        return false;
    // The option is filled in by hand because the buttons' own initStyleOption() is protected.
    // Text and icon go in since a style may use them to work out the rectangle.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // Each kind needs its own element: for check boxes and radio buttons the style leaves out the
    // room of the indicator beside the text.
    const QStyle::SubElement element = qobject_cast<QPushButton *>(w) ? QStyle::SE_PushButtonContents
                                       : qobject_cast<QCheckBox *>(w) ? QStyle::SE_CheckBoxContents
                                                                      : QStyle::SE_RadioButtonContents;
    *room = button->style()->subElementRect(element, &option, button);
    // The contents rectangle holds icon and text together, so the icon's width and a gap of 4
    // pixels are taken off the left.
    if (!button->icon().isNull())
        room->adjust(button->iconSize().width() + 4, 0, 0, 0);
    *text = withoutMnemonics(button->text());
    return true;
}

// Every shown label, button and check box under root whose text does not fit where it is
// drawn, or that its window cuts off.
QStringList cutTexts(QWidget *root)
{
    QStringList cut;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : std::as_const(widgets)) {
        QString text;
        QRect room;
        bool wraps = false;
        // Hidden widgets are passed over, so a caller must have a dialog or panel showing before
        // it measures; otherwise it gets an empty list that proves nothing.
        if (!w->isVisible() || !textRoom(w, &text, &room, &wraps) || text.isEmpty())
            continue;
        const QFontMetrics fm(w->font());
        // Unwrapped text gets practically endless width, so its natural width comes back: 120
        // pixels of text in a room of 100 is cut. Wrapped text is broken at the room's width and
        // then usually shows a lack of room in its height.
        const QRect needed = fm.boundingRect(QRect(room.topLeft(), QSize(wraps ? room.width() : 100000, 100000)),
                                             wraps ? int(Qt::TextWordWrap) : 0, text);
        // A widget can have room enough for its text and still lie partly beyond the window's
        // edge, so its rectangle is also checked in window coordinates.
        const QRect inWindow(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        const bool shown = w->window()->rect().contains(inWindow);
        if (needed.width() > room.width() || needed.height() > room.height() || !shown)
            cut << u"%1 \"%2\" in %3: \"%4\" needs %5x%6, has %7x%8%9"_s
                       .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->window()->windowTitle(),
                            text)
                       .arg(needed.width()).arg(needed.height()).arg(room.width()).arg(room.height())
                       .arg(shown ? QString() : u" (outside its window)"_s);
    }
    return cut;
}

QStringList buttonTexts(QWidget *box)
{
    QStringList texts;
    if (auto *buttons = box ? box->findChild<QDialogButtonBox *>() : nullptr) {
        for (QAbstractButton *b : buttons->buttons())
            texts << b->text();
    }
    // The order of buttons in a box depends on the platform's style, so they are sorted; expected
    // lists must be in code point order, as in "&No", "&Yes", "Cancel", where the ampersand sorts
    // before letters.
    texts.sort();
    return texts;
}

} // namespace

// Each test builds its own ShellFixture and installs the language before start(), so that the
// window is made under it. A function ending in _data supplies the rows of the test with the same
// name, and that test runs once for each row with a fresh window.
class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every row, failed ones too. The language is not part of the
    // fixture, so without this the one a row chose would carry over to the next test.
    void cleanup() { InstallTranslations(u"ja"_s); }

    void mainWindow_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("menus");
        // The five texts are compared as one list, so their order here must match the order in
        // which mainWindow() gathers them.
        QTest::addColumn<QStringList>("texts"); // open item, its prompt, Create's tip, pane 0, title
        QTest::newRow("en") << u"en"_s
                            << QStringList{u"&File"_s, u"&Edit"_s, u"&View"_s, u"Communica&tion"_s, u"&Help"_s}
                            << QStringList{u"&Open..."_s, u"Open an existing file"_s, u"Create the socket"_s,
                                           u"Ready"_s, u"Untitled - Lumox"_s};
        QTest::newRow("ja") << u"ja"_s
                            << QStringList{u"ﾌｧｲﾙ(&F)"_s, u"編集(&E)"_s, u"表示(&V)"_s, u"通信(&T)"_s, u"ﾍﾙﾌﾟ(&H)"_s}
                            << QStringList{u"開く(&O)..."_s, u"既存のﾌｧｲﾙを開く"_s, u"ｿｹｯﾄの生成"_s, u"ﾚﾃﾞｨ"_s,
                                           u"無題 - Lumox"_s};
    }
    void mainWindow()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, menus);
        QFETCH(QStringList, texts);
        ShellFixture s;
        QVERIFY(InstallTranslations(lang));
        QVERIFY(s.start());
        QStringList titles;
        for (QAction *menu : s.frame->menuBar()->actions())
            titles << menu->text();
        QCOMPARE(titles, menus);
        QAction *open = s.frame->Action(ID_FILE_OPEN);
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of the macro's arguments.
        QCOMPARE((QStringList{open->text(), open->statusTip(),
                              s.frame->findChild<QPushButton *>(u"1005"_s)->toolTip(),
                              s.frame->StatusPanes()->PaneText(0), s.frame->windowTitle()}),
                 texts);
    }

    // One of each kind: the modeless send instruction dialog, a modal tool dialog, the
    // about box and Qt's own file dialog with its buttons.
    void dialogs_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("title");
        // Written as "name=text": "1009=Send Block" means that the button with object name 1009
        // must read "Send Block". The name "reject" stands for the button with the reject role, as
        // Qt's own buttons have no such number.
        QTest::addColumn<QString>("button"); // one button, by object name or, for Qt's, by role
        QTest::newRow("en send") << u"en"_s << int(ID_SEND_DLG) << u"Send"_s << u"1009=Send Block"_s;
        QTest::newRow("ja send") << u"ja"_s << int(ID_SEND_DLG) << u"送信指示"_s << u"1009=ﾌﾞﾛｯｸ送信"_s;
        QTest::newRow("en ping") << u"en"_s << int(ID_PING) << u"Send Ping Packet"_s << u"1041=Clear"_s;
        QTest::newRow("ja ping") << u"ja"_s << int(ID_PING) << u"Ping Packet 送信"_s << u"1041=結果ｸﾘｱ"_s;
        QTest::newRow("en about") << u"en"_s << int(ID_APP_ABOUT) << u"About Lumox"_s << u"1=OK"_s;
        QTest::newRow("ja about") << u"ja"_s << int(ID_APP_ABOUT) << u"Lumox のﾊﾞｰｼﾞｮﾝ情報"_s << u"1=OK"_s;
        QTest::newRow("en open") << u"en"_s << int(ID_FILE_OPEN) << u"Open"_s << u"reject=Cancel"_s;
        QTest::newRow("ja open") << u"ja"_s << int(ID_FILE_OPEN) << u"開く"_s << u"reject=キャンセル"_s;
    }
    void dialogs()
    {
        QFETCH(QString, lang);
        QFETCH(int, command);
        QFETCH(QString, title);
        QFETCH(QString, button);
        ShellFixture s;
        QVERIFY(InstallTranslations(lang));
        QVERIFY(s.start());
        const QString name = button.section(u'=', 0, 0);
        QString shownTitle, shownButton;
        // A failing QVERIFY in here returns from the lambda only, not from the test. The test
        // still fails, and the strings not yet read stay empty.
        const auto read = [&](QWidget *dialog) {
            QVERIFY(dialog);
            shownTitle = dialog->windowTitle();
            if (name == u"reject"_s) {
                auto *box = dialog->findChild<QDialogButtonBox *>();
                QVERIFY(box);
                for (QAbstractButton *b : box->buttons()) {
                    if (box->buttonRole(b) == QDialogButtonBox::RejectRole)
                        shownButton = b->text();
                }
            } else if (auto *b = dialog->findChild<QPushButton *>(name)) {
                shownButton = b->text();
            }
        };
        // The send dialog is modeless, so Dispatch returns with it open and it can be read
        // afterwards. The other commands block until their dialog closes, so the reader has to be
        // waiting before they start.
        if (command == ID_SEND_DLG) {
            s.frame->Dispatch(command);
            read(s.frame->SendDlg());
        } else {
            onNextModal(read);
            s.frame->Dispatch(command);
        }
        QCOMPARE(shownTitle, title);
        // The name is put back in front of the text found, so a missing button shows up as "1009="
        // against "1009=Send Block".
        QCOMPARE(name + u'=' + shownButton, button);
    }

    // The save question through the real box: our text, Qt's buttons, both in the language.
    void saveQuestion_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("en") << u"en"_s << u"Save changes to Untitled?"_s
                            << QStringList{u"&No"_s, u"&Yes"_s, u"Cancel"_s};
        QTest::newRow("ja") << u"ja"_s << u"無題 への変更を保存しますか?"_s
                            << QStringList{u"いいえ(&N)"_s, u"はい(&Y)"_s, u"キャンセル"_s};
    }
    void saveQuestion()
    {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        QFETCH(QStringList, buttons);
        ShellFixture s;
        QVERIFY(InstallTranslations(lang));
        QVERIFY(s.start());
        // Text marked as modified is what makes the New command below ask its question.
        s.tx()->SetSendText("abc");
        s.tx()->SetModified(true);
        // The handler in place is taken out and kept while the real box is used, since a handler
        // that answers by itself would leave no dialog to read.
        MessageBoxHandler capture = SetMessageBoxHandler(nullptr);
        InstallWidgetMessageBox();
        QString shownText;
        QStringList shownButtons;
        // If no box comes, the cast of nullptr gives nullptr, both results stay empty and the
        // comparisons fail.
        onNextModal([&](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                shownText = box->text();
                shownButtons = buttonTexts(box);
            }
        });
        s.frame->Dispatch(ID_FILE_NEW);
        // Put back before the comparisons, because a failing QCOMPARE leaves the function at once
        // and would skip it.
        SetMessageBoxHandler(std::move(capture));
        QCOMPARE(shownText, text);
        QCOMPARE(shownButtons, buttons);
    }

    // Lines count from 1 in the English message of a line send, from 0 in the Japanese.
    void lineSentMessage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << u"en"_s << u"Line 2: 3 bytes sent"_s;
        // The runs of spaces and the one at the end belong to the message; the comparison is
        // exact.
        QTest::newRow("ja") << u"ja"_s << u"Line No= 1,   3 Byte  送信しました "_s;
    }
    void lineSentMessage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, message);
        ShellFixture s;
        QVERIFY(InstallTranslations(lang));
        QVERIFY(s.start());
        Peer peer(SOCK_DGRAM);
        QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
        s.tx()->SetSendText("one\r\ntwo\r\nsix");
        s.tx()->SetSel(6, 6); // in the second line
        s.tx()->SendLine();
        QCOMPARE(s.frame->StatusPanes()->PaneText(0), message);
    }

    // These rows serve statusMessagesFit() too, so a language added here is tested by both.
    void textsFit_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << u"en"_s;
        QTest::newRow("ja") << u"ja"_s;
    }
    // Each label, button and check box of the panes and the dialogs shows its whole text at
    // the window's and the dialogs' starting sizes.
    void textsFit()
    {
        QFETCH(QString, lang);
        ShellFixture s;
        QVERIFY(InstallTranslations(lang));
        QVERIFY(s.start());
        Peer peer(SOCK_DGRAM);
        QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
        peer.sendTo(uint16_t(s.last()->m_nLocalPort), "abc");
        QTRY_COMPARE(s.last()->m_nRecvCount, 1);
        // The socket's count can rise before the pane shows the text, so the pacer must be done as
        // well before the three characters can be selected.
        QTRY_VERIFY(!s.frame->ReceivePacer()->IsPending());
        s.rx()->SetSel(0, 3);
        s.frame->Dispatch(ID_SEND_DLG);
        s.frame->Dispatch(ID_REPEAT_SEND);
        s.frame->Dispatch(ID_FIND);
        // cutTexts passes over hidden widgets, so a dialog that failed to open would look like one
        // without cut texts; hence the check that both are visible.
        QVERIFY(s.frame->SendDlg() && s.frame->SendDlg()->isVisible());
        QVERIFY(s.frame->RepeatDlg() && s.frame->RepeatDlg()->isVisible());
        // The frame panel beside the panes, with a frame and its key.
        CSavedFrame saved;
        saved.name = u"Status"_s;
        saved.text = u"<STX>S${n}<ETX>"_s;
        saved.key = u"Ctrl+F12"_s;
        s.frame->FramePanel()->SetFrames({saved});
        s.frame->Dispatch(ID_FRAME_PANEL);
        QVERIFY(s.frame->FramePanel()->isVisible());
        QStringList cut = cutTexts(s.frame);
        // Records that the dialog really came. Without it, a dialog that never opened would add
        // nothing to the list and the test would pass unmeasured.
        bool frameDialog = false;
        onNextModal([&](QWidget *dialog) {
            if (dialog) {
                frameDialog = true;
                cut << cutTexts(dialog);
            }
        });
        s.frame->FramePanel()->AddFrame();
        QVERIFY(frameDialog);
        // Shown with show() instead of a command, so no timer is needed, but the wait for exposure
        // is: sizes count only once the window is laid out. Declared after the fixture, it is
        // destroyed before the frame it is given.
        CReconnectDlg reconnect(CCommSocket::ReconnectSettings(), s.frame);
        reconnect.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reconnect));
        cut << cutTexts(&reconnect);
        for (int command : {int(ID_HEX_CODE_DISPLAY), int(ID_PING), int(ID_MAGIC_PACKET), int(ID_ADAPTER_INFO),
                            int(ID_APP_ABOUT), int(ID_AUTO_REPLY), int(ID_FRAME_GAP), int(ID_TLS_SETTINGS),
                            int(ID_MULTICAST_SETTINGS)}) {
            // Starts as false for each command, so one that opens nothing fails under its own
            // number and cannot lean on the dialog before it.
            bool opened = false;
            onNextModal([&](QWidget *dialog) {
                if (dialog) {
                    opened = true;
                    cut << cutTexts(dialog);
                }
            });
            s.frame->Dispatch(command);
            QVERIFY2(opened, qPrintable(QString::number(command)));
        }
        // Cut texts are gathered from all windows and printed one by one before the single check,
        // so one run lists them all.
        for (const QString &c : std::as_const(cut))
            qWarning("cut: %s", qPrintable(c));
        QVERIFY2(cut.isEmpty(), qPrintable(u"%1 texts cut (above)"_s.arg(cut.size())));
    }

    // With part of the history on disk the memory pane is shown; at the window's starting
    // width the message area beside it still holds what the window says there, every
    // command's prompt and the messages of receiving.
    void statusMessagesFit_data() { textsFit_data(); }
    void statusMessagesFit()
    {
        QFETCH(QString, lang);
        ShellFixture s;
        QVERIFY(InstallTranslations(lang));
        QVERIFY(s.start());
        QTemporaryDir spill;
        CHistoryBudget &budget = s.frame->HistoryBudget();
        budget.SetSpillFolder(spill.path());
        // A budget of 2 MiB against the five pieces of 1 MiB appended below: the history cannot
        // stay in memory whole, so part of it has to go to disk.
        budget.SetMemoryBudget(int64_t(2) << 20);
        Peer peer(SOCK_DGRAM);
        QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
        const std::string piece(size_t(1) << 20, 'm');
        for (int i = 0; i < 5; ++i)
            s.last()->RecvHistory().Append(piece.data(), piece.size());
        // The bytes on disk are asked for only after the spills are waited for; a check made
        // earlier could still find none.
        budget.WaitForSpills();
        QVERIFY(budget.BytesOnDisk() > 0);
        s.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.frame));
        QLabel *memory = s.frame->HistoryStatus()->Pane();
        s.frame->SetStatusMessage(IdleMessage());
        QTRY_VERIFY(memory->isVisible());

        QLabel *area = s.frame->StatusPanes()->Pane(0);
        int cut = 0;
        // Events are processed first, so that the new message and any change of layout have taken
        // effect before measuring. A memory pane that gave up its place counts as a failure too,
        // since the message then fits only at its cost. Failures are counted, not fatal, so every
        // message gets its turn.
        const auto check = [&] {
            QCoreApplication::processEvents();
            const int needed = area->fontMetrics().horizontalAdvance(area->text());
            if (needed > area->contentsRect().width() || !memory->isVisible()) {
                ++cut;
                qWarning("cut: \"%s\" needs %d, has %d%s", qPrintable(area->text()), needed, area->contentsRect().width(),
                         memory->isVisible() ? "" : " (memory pane hidden)");
            }
        };
        for (QAction *action : s.frame->findChildren<QAction *>()) {
            if (action->statusTip().isEmpty())
                continue;
            // Sends the frame the same status tip event as hovering over the action does, so the
            // prompt takes its usual way to the status bar.
            action->showStatusText(s.frame);
            check();
        }
        // The signals are emitted directly, which shows their messages without having to lose
        // datagrams or hold reads for real. The six-digit count makes the message a long one.
        emit s.frame->SocketTable()->DatagramsDropped(s.last(), 123456);
        check();
        emit s.frame->SocketTable()->ReadsHeldChanged(true);
        check();
        QVERIFY2(cut == 0, qPrintable(u"%1 messages cut (above)"_s.arg(cut)));
        // One longer than that room (long IPv6 peers, say) takes the pane's room while shown.
        QString longer;
        // Peers are added until the text is just wider than the area beside the memory pane, so
        // the length follows the font and window in use and needs no fixed number.
        while (area->fontMetrics().horizontalAdvance(longer) <= area->contentsRect().width())
            longer += u"[fe80::1%eth0]:65535 "_s;
        s.frame->SetStatusMessage(longer);
        QTRY_VERIFY(!memory->isVisible());
        // With the memory pane gone the message must fit: spare room of zero or more. The idle
        // message afterwards has to bring the pane back.
        QTRY_VERIFY(s.frame->StatusPanes()->MessageSpare() >= 0);
        s.frame->SetStatusMessage(IdleMessage());
        QTRY_VERIFY(memory->isVisible());
    }

    // Under English no text of the window, its bars and menus, or any of its dialogs is
    // Japanese: a text that is not wrapped or not translated shows here.
    void noJapaneseUnderEnglish()
    {
        ShellFixture s;
        QVERIFY(InstallTranslations(u"en"_s));
        QVERIFY(s.start());
        QVERIFY(s.create(TcpServer, u"0"_s)); // the list's rows and context menu
        // Received text, selected, for the hex code display and the save command.
        Peer peer(SOCK_DGRAM);
        QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
        peer.sendTo(uint16_t(s.last()->m_nLocalPort), "abc");
        QTRY_COMPARE(s.last()->m_nRecvCount, 1);
        QTRY_VERIFY(!s.frame->ReceivePacer()->IsPending()); // the pane has caught up
        s.rx()->SetSel(0, 3);
        // Opened before the frame is searched, so that the modeless send dialog is there when its
        // texts are gathered.
        s.frame->Dispatch(ID_SEND_DLG);
        const QStringList inFrame = japaneseTexts(s.frame);
        QVERIFY2(inFrame.isEmpty(), qPrintable(inFrame.join(u"; "_s)));
        // The received text's commands first: the tools make sockets of their own current.
        for (int command : {int(ID_HEX_CODE_DISPLAY), int(ID_FILE_SAVE_RECEIVED), int(ID_PING), int(ID_MAGIC_PACKET),
                            int(ID_ADAPTER_INFO), int(ID_APP_ABOUT), int(ID_FILE_OPEN)}) {
            // Starts with an entry, so a command that opens no dialog fails with "no dialog"; a
            // dialog replaces it with its own findings, an empty list if there are none.
            QStringList found{u"no dialog"_s};
            onNextModal([&](QWidget *dialog) {
                if (dialog)
                    found = japaneseTexts(dialog);
            });
            s.frame->Dispatch(command);
            QVERIFY2(found.isEmpty(), qPrintable(QString::number(command) + u": "_s + found.join(u"; "_s)));
        }
        // Message boxes do not come up as dialogs here: the fixture collects their texts, so those
        // raised by any of the steps above are checked together at the end.
        const QStringList boxes = s.messages.texts.filter(kJapanese);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u"; "_s)));
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The moc include after
// it is required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
