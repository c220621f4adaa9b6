#include "tools/hexbyteedit.h"
#include "tools/magicpacketdlg.h"

#include "tests/msgcapture.h"
#include "tests/testfiles.h"
#include "toolframe.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <unistd.h>

class TestMagicPacketDlg : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Restored after each test, so that no later one starts inside a deleted folder.
    QString m_oldCwd;

    static CHexByteEdit *byteField(QDialog &dlg, int i)
    {
        return dlg.findChild<CHexByteEdit *>(QString::number(CMagicPacketDlg::kFirstByteEditId + i));
    }
    static void setFields(QDialog &dlg, const QStringList &bytes, const QString &comment)
    {
        for (int i = 0; i < 6; ++i)
            byteField(dlg, i)->setText(bytes.value(i));
        dlg.findChild<QLineEdit *>(QStringLiteral("1026"))->setText(comment);
    }
    static QPushButton *button(QDialog &dlg, const char *id)
    {
        return dlg.findChild<QPushButton *>(QString::fromLatin1(id));
    }
    static QString cellText(const QTableView *list, int row, int column)
    {
        return list->model()->index(row, column).data().toString();
    }
    static void setCurrent(QTableView *list, int row)
    {
        list->setCurrentIndex(list->model()->index(row, 0));
    }
    static QStringList macColumn(CMagicPacketDlg &dlg)
    {
        QStringList out;
        for (int r = 0; r < dlg.RowCount(); ++r)
            out << QString::fromStdString(dlg.ItemAt(r)->m_strMac);
        return out;
    }

private slots:
    void init()
    {
        m_oldCwd = QDir::currentPath();
        m_dir = std::make_unique<QTemporaryDir>();
        // The dialog uses a relative file name, so changing the folder is what keeps the tests
        // away from a real list.
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }
    void cleanup()
    {
        // Leaves the folder before it is deleted.
        QDir::setCurrent(m_oldCwd);
        m_dir.reset();
    }

    void typedCharacters_data()
    {
        // A case is the text before, whether it is selected, the key with its text, and the text
        // expected after it.
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::newRow("digit into empty") << "" << false << int(Qt::Key_5) << "5" << "5";
        QTest::newRow("upper case kept") << "0" << false << int(Qt::Key_A) << "A" << "0A";
        QTest::newRow("lower case kept") << "" << false << int(Qt::Key_F) << "f" << "f";
        // A field holds two digits; a third is dropped and does not push out an earlier one.
        QTest::newRow("third digit refused") << "1a" << false << int(Qt::Key_2) << "2" << "1a";
        // The selected text makes room first, so a full field accepts the digit.
        QTest::newRow("replaces selection") << "1a" << true << int(Qt::Key_C) << "c" << "c";
        QTest::newRow("backspace when full") << "1a" << false << int(Qt::Key_Backspace) << "" << "1";
        QTest::newRow("not hex") << "" << false << int(Qt::Key_G) << "g" << "";
        QTest::newRow("dash") << "1" << false << int(Qt::Key_Minus) << "-" << "1";
        // A refused character must not delete the selection it would have replaced.
        QTest::newRow("space over selection") << "ab" << true << int(Qt::Key_Space) << " " << "ab";
    }
    void typedCharacters()
    {
        QFETCH(QString, before);
        QFETCH(bool, selectAll);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, after);
        CHexByteEdit edit;
        edit.setText(before);
        if (selectAll)
            edit.selectAll();
        // The event is built by hand and sent straight to the field, so no window or focus is
        // needed and the text is exactly the one in the table.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&edit, &press);
        QCOMPARE(edit.text(), after);
    }

    void pastedTextIsFiltered()
    {
        CHexByteEdit edit;
        edit.clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("x1-f9"));
        QTest::keySequence(&edit, QKeySequence::Paste);
        QCOMPARE(edit.text(), QStringLiteral("1f")); // x and - refused, 9 would be a third digit
        edit.setText(QStringLiteral("ab"));
        edit.selectAll();
        // The selected "ab" is replaced, although the field was full.
        edit.InsertFiltered(QStringLiteral("7"));
        QCOMPARE(edit.text(), QStringLiteral("7"));
    }

    // Characters from an input method (a Japanese IME) pass the same filter as typed ones.
    void inputMethodTextIsFiltered()
    {
        CHexByteEdit edit;
        edit.clear();
        // Text still being composed is not part of the field's value, so it stays empty until the
        // commit.
        QInputMethodEvent compose(QStringLiteral("ｆ"), {});
        QApplication::sendEvent(&edit, &compose);
        QVERIFY(edit.text().isEmpty());
        QInputMethodEvent commit;
        // Of the four characters committed, the full-width f and the kana are refused, leaving 9
        // and c: full-width letters do not count as hex digits.
        commit.setCommitString(QStringLiteral("ｆ9あc"));
        QApplication::sendEvent(&edit, &commit);
        QCOMPARE(edit.text(), QStringLiteral("9c"));
    }

    // The menu comes up over a row only, and its commands act on the current row.
    void contextMenu()
    {
        WriteFile(QStringLiteral("Mac.lst"), "0,11-00-00-00-00-01,one\r\n0,22-00-00-00-00-02,two\r\n");
        CMagicPacketDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *list = dlg.findChild<QTableView *>(QStringLiteral("1023"));
        QStringList shown;
        auto openMenu = [&](const QPoint &pos, const QString &choose) {
            shown.clear();
            QTimer::singleShot(0, &dlg, [&shown, choose] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                shown << menu->objectName();
                for (QAction *a : menu->actions()) {
                    shown << a->text();
                    if (a->text() == choose)
                        a->trigger();
                }
                menu->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(list->viewport(), &event);
            QTest::qWait(0);
        };

        openMenu(QPoint(5, list->viewport()->height() - 5), QStringLiteral("削除"));
        QVERIFY(shown.isEmpty());
        QCOMPARE(dlg.RowCount(), 2);

        setCurrent(list, 1);
        openMenu(list->visualRect(list->model()->index(1, 1)).center(), QStringLiteral("編集"));
        QCOMPARE(shown, (QStringList{QStringLiteral("144"), QStringLiteral("編集"), QStringLiteral("削除")}));
        QCOMPARE(button(dlg, "1027")->text(), QStringLiteral("変更"));
        QCOMPARE(dlg.FieldMacText(), std::string("22-00-00-00-00-02"));

        setCurrent(list, 0);
        openMenu(list->visualRect(list->model()->index(0, 1)).center(), QStringLiteral("削除"));
        QCOMPARE(macColumn(dlg), QStringList{QStringLiteral("22-00-00-00-00-02")});
        QCOMPARE(dlg.EditedRow(), 0); // the edited item survives on its new row
    }

    // A lone digit is the high half of the byte value but the low half of the padded text: "5" has
    // the value 0x50 and pads to "05". Code that needs the address must therefore use the padded
    // text. Padding leaves the case of the letters alone.
    void byteValueAndPadding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("padded");
        QTest::newRow("5") << "5" << 0x50 << "05";
        QTest::newRow("a") << "a" << 0xA0 << "0a";
        QTest::newRow("empty") << "" << 0 << "00";
        QTest::newRow("0") << "0" << 0 << "00";
        QTest::newRow("Fe") << "Fe" << 0xFE << "Fe";
    }
    void byteValueAndPadding()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(QString, padded);
        CHexByteEdit edit;
        edit.setText(text);
        QCOMPARE(edit.ByteValue(), value);
        QCOMPARE(edit.PaddedText(), padded);
    }

    void addRow()
    {
        MessageCapture boxes;
        CMagicPacketDlg dlg;
        for (int i = 0; i < 6; ++i)
            QCOMPARE(byteField(dlg, i)->text(), QStringLiteral("00"));
        QCOMPARE(dlg.findChild<QWidget *>(QStringLiteral("1030"))->property("text").toString(),
                 QStringLiteral("送信件数：      0 "));

        setFields(dlg, {QStringLiteral(""), QStringLiteral("0"), QStringLiteral("00"), QStringLiteral("00"),
                        QStringLiteral("0"), QString()},
                  QStringLiteral("pc"));
        button(dlg, "1027")->click();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("MAC Address が入力されていません　!!　")});
        QCOMPARE(dlg.RowCount(), 0);

        boxes.clear();
        setFields(dlg, {QStringLiteral("00"), QStringLiteral("1A"), QStringLiteral("2b"), QStringLiteral("3C"),
                        QStringLiteral("4d"), QStringLiteral("5")},
                  QString());
        button(dlg, "1027")->click();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("コメント が入力されていません　!!　")});
        QCOMPARE(dlg.RowCount(), 0);

        boxes.clear();
        dlg.findChild<QLineEdit *>(QStringLiteral("1026"))->setText(QStringLiteral("机の %s %n"));
        button(dlg, "1027")->click();
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(dlg.RowCount(), 1);
        QCOMPARE(dlg.ItemAt(0)->m_strMac, std::string("00-1A-2B-3C-4D-05"));
        auto *list = dlg.findChild<QTableView *>(QStringLiteral("1023"));
        QCOMPARE(cellText(list, 0, 0), QStringLiteral("00-1A-2B-3C-4D-05"));
        QCOMPARE(cellText(list, 0, 1), QStringLiteral("机の %s %n"));
        QVERIFY(!dlg.IsChecked(0));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(byteField(dlg, i)->text(), QStringLiteral("00"));
        QVERIFY(dlg.findChild<QLineEdit *>(QStringLiteral("1026"))->text().isEmpty());
    }

    void editAndDelete()
    {
        MessageCapture boxes;
        CMagicPacketDlg dlg;
        auto *list = dlg.findChild<QTableView *>(QStringLiteral("1023"));
        auto *add = button(dlg, "1027");
        for (const char *b : {"11", "22", "33"}) {
            setFields(dlg, {QString::fromLatin1(b), QStringLiteral("00"), QStringLiteral("00"),
                            QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("01")},
                      QString::fromLatin1(b));
            add->click();
        }
        QCOMPARE(dlg.RowCount(), 3);

        setCurrent(list, 1);
        dlg.OnEditItem();
        QCOMPARE(add->text(), QStringLiteral("変更"));
        QCOMPARE(byteField(dlg, 0)->text(), QStringLiteral("22"));
        QCOMPARE(byteField(dlg, 5)->text(), QStringLiteral("01"));
        QCOMPARE(dlg.EditedRow(), 1);
        byteField(dlg, 5)->setText(QStringLiteral("ff"));
        add->click();
        QCOMPARE(add->text(), QStringLiteral("ﾘｽﾄ追加"));
        QCOMPARE(dlg.EditedRow(), -1);
        QCOMPARE(dlg.RowCount(), 3);
        QCOMPARE(cellText(list, 1, 0), QStringLiteral("22-00-00-00-00-FF"));

        // Deleting the edited row ends the editing: the next press adds.
        setCurrent(list, 2);
        dlg.OnEditItem();
        dlg.OnDeleteItem();
        QCOMPARE(dlg.RowCount(), 2);
        QCOMPARE(add->text(), QStringLiteral("ﾘｽﾄ追加"));
        QCOMPARE(dlg.EditedRow(), -1);
        setFields(dlg, {QStringLiteral("44"), QStringLiteral("00"), QStringLiteral("00"),
                        QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("01")},
                  QStringLiteral("new"));
        add->click();
        QCOMPARE(macColumn(dlg), (QStringList{QStringLiteral("11-00-00-00-00-01"), QStringLiteral("22-00-00-00-00-FF"),
                                              QStringLiteral("44-00-00-00-00-01")}));
        QVERIFY(boxes.texts.isEmpty());

        // Nothing to act on.
        setCurrent(list, -1);
        dlg.OnEditItem();
        dlg.OnDeleteItem();
        QCOMPARE(dlg.RowCount(), 3);
        QCOMPARE(add->text(), QStringLiteral("ﾘｽﾄ追加"));
    }

    // One direction for both columns, kept across openings.
    void sortDirection()
    {
        WriteFile(QStringLiteral("Mac.lst"), "1,BB-00-00-00-00-01,alpha\r\n0,aa-00-00-00-00-02,Charlie\r\n"
                                             "0,CC-00-00-00-00-03,bravo\r\n");
        // The direction is 1 or -1 and survives from earlier tests, so the expectations follow
        // from this value and not from a fixed start.
        const int start = CMagicPacketDlg::SortDirection();
        {
            CMagicPacketDlg dlg;
            // A click flips the direction before sorting: starting from 1 it becomes -1 and the
            // MACs come out descending.
            dlg.OnColumnClick(0);
            QCOMPARE(CMagicPacketDlg::SortDirection(), -start);
            const QStringList asc{QStringLiteral("AA-00-00-00-00-02"), QStringLiteral("BB-00-00-00-00-01"),
                                  QStringLiteral("CC-00-00-00-00-03")};
            QStringList desc = asc;
            std::reverse(desc.begin(), desc.end());
            QCOMPARE(macColumn(dlg), start == 1 ? desc : asc);
            dlg.OnColumnClick(1); // comments compared without case: alpha, bravo, Charlie
            QCOMPARE(CMagicPacketDlg::SortDirection(), start);
            // With direction 1 the comments alpha, bravo, Charlie belong to BB, CC and AA, which
            // are asc[1], asc[2] and asc[0]. A comparison by case would put Charlie first.
            const QStringList byComment = start == 1 ? QStringList{asc[1], asc[2], asc[0]}
                                                     : QStringList{asc[0], asc[2], asc[1]};
            QCOMPARE(macColumn(dlg), byComment);
            // Check marks travel with their rows.
            QVERIFY(dlg.IsChecked(int(macColumn(dlg).indexOf(asc[1]))));
        }
        // The first dialog is gone by now; a new one goes on from the direction it left, so a
        // click gives the opposite of start.
        CMagicPacketDlg again;
        again.OnColumnClick(0);
        QCOMPARE(CMagicPacketDlg::SortDirection(), -start);
    }

    // A sort moves the current row and the selection with their items, and Space on the
    // current row ticks it as a click on its box does.
    void sortKeepsSelectionAndTicks()
    {
        WriteFile(QStringLiteral("Mac.lst"), "0,BB-00-00-00-00-01,b\r\n0,AA-00-00-00-00-02,a\r\n"
                                             "0,CC-00-00-00-00-03,c\r\n");
        CMagicPacketDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *list = dlg.findChild<QTableView *>(QStringLiteral("1023"));
        setCurrent(list, 2);
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dlg.OnColumnClick(0);
        const int cc = int(macColumn(dlg).indexOf(QStringLiteral("CC-00-00-00-00-03")));
        const int bb = int(macColumn(dlg).indexOf(QStringLiteral("BB-00-00-00-00-01")));
        QCOMPARE(list->currentIndex().row(), cc);
        QVERIFY(list->selectionModel()->isRowSelected(bb, QModelIndex()));
        QVERIFY(!list->selectionModel()->isRowSelected(3 - cc - bb, QModelIndex()));

        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(dlg.IsChecked(cc));
        QCOMPARE(list->model()->index(cc, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        dlg.close();
        QVERIFY(ReadFile(QStringLiteral("Mac.lst")).contains("1,CC-00-00-00-00-03,c\r\n"));
    }

    void loadAndSave()
    {
        WriteFile(QStringLiteral("Mac.lst"),
                  "1,00-11-22-33-44-55,Desk, left %s %n\r\n"
                  "\r\n"
                  "0,1A:2B:3C:4D:5E:6F,colons\n"
                  "1,zz,%s bad\r\n"
                  "01,00-00-00-00-00-0G,x\r\n"
                  "01,aa-bb-cc-dd-ee-ffXYZ,long \x93\xfa\x96\x7b\r\n"
                  "0,aa-bb-cc-dd-ee-ff,Desk");
        MessageCapture boxes;
        auto dlg = std::make_unique<CMagicPacketDlg>();
        QCOMPARE(boxes.texts, (QStringList{BadMacMessage(""), BadMacMessage("ZZ"), BadMacMessage("00-00-00-00-00-0G")}));
        QVERIFY(boxes.texts[1].startsWith(QStringLiteral("ZZ  \n")));
        QCOMPARE(macColumn(*dlg), (QStringList{QStringLiteral("00-11-22-33-44-55"), QStringLiteral("1A:2B:3C:4D:5E:6F"),
                                                QStringLiteral("AA-BB-CC-DD-EE-FFXYZ"),
                                                QStringLiteral("AA-BB-CC-DD-EE-FF")}));
        QVERIFY(dlg->IsChecked(0));
        QVERIFY(!dlg->IsChecked(2)); // "01" is not "1"
        auto *list = dlg->findChild<QTableView *>(QStringLiteral("1023"));
        QCOMPARE(cellText(list, 0, 1), QStringLiteral("Desk, left %s %n"));
        QCOMPARE(cellText(list, 2, 1), QStringLiteral("long 日本"));

        // The colon form sends the same bytes as the dashed one.
        setCurrent(list, 1);
        dlg->OnEditItem();
        QCOMPARE(dlg->FieldMacText(), std::string("1A-2B-3C-4D-5E-6F"));

        dlg->SetChecked(3, true);
        boxes.clear();
        dlg->close();
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(ReadFile(QStringLiteral("Mac.lst")),
                 QByteArray("1,00-11-22-33-44-55,Desk, left %s %n\r\n"
                            "0,1A:2B:3C:4D:5E:6F,colons\r\n"
                            "0,AA-BB-CC-DD-EE-FFXYZ,long \x93\xfa\x96\x7b\r\n"
                            "1,AA-BB-CC-DD-EE-FF,Desk\r\n"));

        // Esc ends the dialog without saving.
        dlg = std::make_unique<CMagicPacketDlg>();
        dlg->show();
        setCurrent(dlg->findChild<QTableView *>(QStringLiteral("1023")), 0);
        dlg->OnDeleteItem();
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(ReadFile(QStringLiteral("Mac.lst")).count('\n'), 4);
    }

    // A pasted comment keeps its first line only, so the saved row reads back whole.
    void commentKeepsFirstLine()
    {
        MessageCapture boxes;
        {
            CMagicPacketDlg dlg;
            // The first line of this comment is empty, so it is refused like a missing one. The
            // five byte fields not given are cleared and count as 00.
            setFields(dlg, {QStringLiteral("01")}, QStringLiteral("\r\nnext"));
            button(dlg, "1027")->click();
            QCOMPARE(boxes.texts, QStringList{QStringLiteral("コメント が入力されていません　!!　")});
            boxes.clear();
            // Written out whole, the second line would come back as a row of its own with the bad
            // MAC "zz".
            setFields(dlg, {QStringLiteral("01")}, QStringLiteral("Desk\r\n0,zz,next"));
            button(dlg, "1027")->click();
            dlg.close();
        }
        // A single row is saved, holding the first line of the comment.
        QCOMPARE(ReadFile(QStringLiteral("Mac.lst")), QByteArray("0,01-00-00-00-00-00,Desk\r\n"));
        CMagicPacketDlg again;
        QCOMPARE(again.RowCount(), 1);
        QVERIFY(boxes.texts.isEmpty());
    }

    void emptyListWritesEmptyFile()
    {
        MessageCapture boxes;
        {
            CMagicPacketDlg dlg; // no file: silently empty
            QCOMPARE(dlg.RowCount(), 0);
            // Closing writes the file even when none existed and there is nothing to list.
            dlg.close();
        }
        QCOMPARE(ReadFile(QStringLiteral("Mac.lst")), QByteArray());
        // Reading the empty file back gives no rows and no message, just as a missing file does.
        CMagicPacketDlg again;
        QCOMPARE(again.RowCount(), 0);
        QVERIFY(boxes.texts.isEmpty());
    }

    // A list that exists but cannot be read is reported and never written over.
    void unreadableFile_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder in its place") << true;
        QTest::newRow("no read permission") << false;
    }
    void unreadableFile()
    {
        QFETCH(bool, folder);
        const QByteArray old = "1,00-11-22-33-44-55,keep\r\n";
        if (folder) {
            // A folder of that name exists but cannot be opened as a file, which works for root as
            // well.
            QVERIFY(QDir().mkdir(QStringLiteral("Mac.lst")));
        } else {
            if (geteuid() == 0)
                QSKIP("root reads a file without read permission");
            WriteFile(QStringLiteral("Mac.lst"), old);
            QVERIFY(QFile::setPermissions(QStringLiteral("Mac.lst"), QFile::WriteOwner));
        }
        MessageCapture boxes;
        {
            CMagicPacketDlg dlg;
            QCOMPARE(boxes.texts, QStringList{QStringLiteral(" File Open Error !!  ")});
            QCOMPARE(dlg.RowCount(), 0);
            // Adds a row so that closing has something to save; the file must still be left alone.
            setFields(dlg, {QStringLiteral("01")}, QStringLiteral("new"));
            button(dlg, "1027")->click();
            // Drops the message from opening, so the check after closing sees new boxes alone.
            boxes.clear();
            dlg.close();
            QVERIFY(boxes.texts.isEmpty());
        }
        QCOMPARE(QFileInfo(QStringLiteral("Mac.lst")).isDir(), folder);
        if (!folder) {
            // Read permission is given back so that the test itself can compare the content.
            QFile::setPermissions(QStringLiteral("Mac.lst"), QFile::ReadOwner | QFile::WriteOwner);
            QCOMPARE(ReadFile(QStringLiteral("Mac.lst")), old);
        }
    }

    void unwritableFile()
    {
        WriteFile(QStringLiteral("Mac.lst"), "0,00-11-22-33-44-55,keep\r\n");
        if (!MakeReadOnly(m_dir->path()))
            QSKIP("cannot make the folder read-only");
        MessageCapture boxes;
        {
            // Reading still works in a read-only folder, so the one message expected below comes
            // from the failed save on closing.
            CMagicPacketDlg dlg;
            QCOMPARE(dlg.RowCount(), 1);
            dlg.close();
        }
        // Undone before the comparison, which returns from the test when it fails, and before the
        // cleanup deletes the folder.
        UndoReadOnly(m_dir->path());
        QCOMPARE(boxes.texts, QStringList{MacListFileErrorMessage()});
    }

    // Opening focuses the first byte field with its text selected, as Tab does, so the
    // first digit typed replaces it.
    void firstDigitTyped()
    {
        CMagicPacketDlg dlg;
        dlg.show();
        // Focus is given in the active window, so the checks wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(QApplication::focusWidget(), byteField(dlg, 0));
        QCOMPARE(byteField(dlg, 0)->selectedText(), QStringLiteral("00"));
        // The digit goes in because the "00" is selected; without a selection the full field would
        // refuse it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_5, Qt::NoModifier);
        QCOMPARE(byteField(dlg, 0)->text(), QStringLiteral("5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), byteField(dlg, 1));
        QCOMPARE(byteField(dlg, 1)->selectedText(), QStringLiteral("00"));
        // A click places the caret and selects nothing.
        QTest::mouseClick(byteField(dlg, 2), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), byteField(dlg, 2));
        QVERIFY(!byteField(dlg, 2)->hasSelectedText());
    }

    void packetText()
    {
        CMagicPacketDlg dlg;
        setFields(dlg, {QStringLiteral("00"), QStringLiteral("1A"), QStringLiteral("2b"), QStringLiteral("3C"),
                        QStringLiteral("4d"), QStringLiteral("5")},
                  QString());
        // Six ff bytes followed by the address sixteen times make 6 + 16 * 6 = 102 bytes, each
        // shown as two lower-case hex digits in angle brackets.
        std::string expected = "<ff><ff><ff><ff><ff><ff>";
        for (int k = 0; k < 16; ++k)
            expected += "<00><1a><2b><3c><4d><05>";
        // The field holding "5" must appear as 05, so the packet uses the padded reading and not
        // the value 0x50.
        QCOMPARE(dlg.PacketText(), expected);
        QCOMPARE(dlg.FieldMacText(), std::string("00-1A-2B-3C-4D-05"));
    }
};

// Widgets, clipboard and focus need a QApplication, which this main function creates.
QTEST_MAIN(TestMagicPacketDlg)
#include "tst_magicpacketdlg.moc"
