#include "tools/maclistfile.h"

#include "platform/language.h"
#include "tests/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Takes the length from the string, so embedded NUL bytes survive, and gives QCOMPARE a type it
// can print.
QByteArray Bytes(const std::string &s)
{
    return QByteArray::fromStdString(s);
}

} // namespace

class TestMacListFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallTranslations(QStringLiteral("ja")); }
    void init();
    void parseLine_data();
    void parseLine();
    void readsFileInOrder();
    void lineBreaks_data();
    void lineBreaks();
    void missingFile();
    void writeThenReadBack();
    void emptyListWritesEmptyFile();
    void unwritableKeepsOldFile();
    void fifoIsRefused();
    void badMacMessage();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Assigning the new folder deletes the previous one. The list file itself is not created, which
// missingFile relies on.
void TestMacListFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(u"Mac.lst"_s);
}

// In rows marked invalid, the checked and comment columns are placeholders that parseLine does not
// compare; the MAC column still counts.
void TestMacListFile::parseLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QByteArray>("comment");

    // The MAC is upper-cased on reading; the comment keeps its case.
    QTest::newRow("lowercase unticked") << "0,aa-bb-cc-dd-ee-ff,Desk"_ba << true << false
                                        << "AA-BB-CC-DD-EE-FF"_ba << "Desk"_ba;
    QTest::newRow("ticked") << "1,00-1A-2B-3C-4D-5E,x"_ba << true << true << "00-1A-2B-3C-4D-5E"_ba << "x"_ba;
    QTest::newRow("colons kept") << "1,aa:bb:cc:dd:ee:ff,"_ba << true << true << "AA:BB:CC:DD:EE:FF"_ba << ""_ba;
    // The flag is compared as exact text: "1" ticks the row, while "01" and " 1" do not, though
    // the line stays valid.
    QTest::newRow("01 is unticked") << "01,00-00-00-00-00-00,c"_ba << true << false << "00-00-00-00-00-00"_ba
                                    << "c"_ba;
    QTest::newRow("' 1' is unticked") << " 1,00-00-00-00-00-00,c"_ba << true << false
                                      << "00-00-00-00-00-00"_ba << "c"_ba;
    // Splitting ends at the second comma, so later commas and leading spaces belong to the
    // comment.
    QTest::newRow("comment with commas and case")
        << "1,00-00-00-00-00-00,a,b,  Cc"_ba << true << true << "00-00-00-00-00-00"_ba << "a,b,  Cc"_ba;
    // The second bytes 0x61 and 0x70 are "a" and "p" when read singly; changing their case would
    // turn the text into other characters.
    QTest::newRow("Japanese comment, trail bytes like letters")
        << "0,00-00-00-00-00-00,\x83\x61\x82\x70\x88\x9F"_ba << true << false << "00-00-00-00-00-00"_ba
        << "\x83\x61\x82\x70\x88\x9F"_ba;
    // A MAC needs at least 17 characters; what follows is kept and upper-cased too.
    QTest::newRow("20 characters stay whole") << "0,00-11-22-33-44-55xyz,c"_ba << true << false
                                              << "00-11-22-33-44-55XYZ"_ba << "c"_ba;
    // Upper-casing steps over double-byte pairs: 0x61 after 0x83 stays, while the single x behind
    // it becomes X.
    QTest::newRow("double-byte text after the MAC not upper-cased")
        << "0,00-11-22-33-44-55 \x83\x61x,c"_ba << true << false << "00-11-22-33-44-55 \x83\x61X"_ba << "c"_ba;
    // The hex digits are checked by position; the characters between them may be anything.
    QTest::newRow("separators not looked at") << "0,00x11y22z33.44/55,c"_ba << true << false
                                              << "00X11Y22Z33.44/55"_ba << "c"_ba;
    // One character short of 17. The MAC text is handed back even so, because the caller reports
    // it.
    QTest::newRow("16 characters") << "0,00-11-22-33-44-5,c"_ba << false << false << "00-11-22-33-44-5"_ba
                                   << ""_ba;
    QTest::newRow("not hex") << "1,00-11-22-33-44-5g,c"_ba << false << false << "00-11-22-33-44-5G"_ba
                             << ""_ba;
    QTest::newRow("empty line") << ""_ba << false << false << ""_ba << ""_ba;
    // With fewer than two commas no MAC is taken out, so the reported text is empty even though a
    // full address is present.
    QTest::newRow("one comma only") << "1,00-11-22-33-44-55"_ba << false << false << ""_ba << ""_ba;
    QTest::newRow("no comma") << "00-11-22-33-44-55"_ba << false << false << ""_ba << ""_ba;
    QTest::newRow("format characters in MAC") << "1,%s%n%1-%d,c"_ba << false << false << "%S%N%1-%D"_ba
                                              << ""_ba;
}

void TestMacListFile::parseLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(bool, checked);
    QFETCH(QByteArray, mac);
    QFETCH(QByteArray, comment);
    MacListRow row;
    // Starts with junk so that a parser leaving it untouched on a bad line would be noticed.
    std::string gotMac = "stale";
    QCOMPARE(ParseMacListLine(line.toStdString(), row, gotMac), valid);
    QCOMPARE(Bytes(gotMac), mac);
    if (valid) {
        QCOMPARE(row.checked, checked);
        QCOMPARE(Bytes(row.item.m_strMac), mac);
        QCOMPARE(Bytes(row.item.m_strComment), comment);
    }
}

void TestMacListFile::readsFileInOrder()
{
    // Six lines, of which three are bad: an empty one, one with a short MAC and one with a single
    // comma. The last line has no break and must still be read.
    WriteFile(m_path, "1,00-00-00-00-00-01,first\r\n"
                      "\r\n"
                      "0,bad,skip me\r\n"
                      "0,00-00-00-00-00-02,second\r\n"
                      "1,00-00-00-00-00-0\r\n"
                      "0,00-00-00-00-00-03,third"_ba);
    std::vector<MacListRow> rows;
    std::vector<std::string> bad;
    QCOMPARE(ReadMacListFile(m_path, rows, bad), MacListRead::Loaded);
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0].item.m_strComment, std::string("first"));
    QVERIFY(rows[0].checked);
    QCOMPARE(rows[1].item.m_strMac, std::string("00-00-00-00-00-02"));
    QVERIFY(!rows[1].checked);
    QCOMPARE(rows[2].item.m_strComment, std::string("third"));
    // One report per bad line, in file order, naming the upper-cased MAC text.
    QCOMPARE(bad, (std::vector<std::string>{"", "BAD", ""}));
}

void TestMacListFile::lineBreaks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("bad");
    QTest::newRow("CR LF") << "0,00-00-00-00-00-00,a\r\n0,00-00-00-00-00-00,b\r\n"_ba << 2 << 0;
    QTest::newRow("LF") << "0,00-00-00-00-00-00,a\n0,00-00-00-00-00-00,b\n"_ba << 2 << 0;
    QTest::newRow("last line without break") << "0,00-00-00-00-00-00,a\n0,00-00-00-00-00-00,b"_ba << 2 << 0;
    // The second break ends an empty line, which counts as one bad line. The break at the very end
    // does not start another.
    QTest::newRow("trailing empty line") << "0,00-00-00-00-00-00,a\r\n\r\n"_ba << 1 << 1;
    // No bytes means no lines, so nothing is reported either.
    QTest::newRow("empty file") << ""_ba << 0 << 0;
    // The literal keeps its NUL bytes. A NUL inside the comment does not spoil the row, while a
    // line holding just a NUL is bad.
    QTest::newRow("NUL bytes") << "0,00-00-00-00-00-00,a\0b\n\0\n"_ba << 1 << 1;
}

void TestMacListFile::lineBreaks()
{
    QFETCH(QByteArray, file);
    QFETCH(int, rows);
    QFETCH(int, bad);
    WriteFile(m_path, file);
    std::vector<MacListRow> got;
    std::vector<std::string> badMacs;
    QCOMPARE(ReadMacListFile(m_path, got, badMacs), MacListRead::Loaded);
    QCOMPARE(int(got.size()), rows);
    QCOMPARE(int(badMacs.size()), bad);
    // With CR LF files the carriage return must go along with the line feed, or it would end up in
    // the comment.
    for (const MacListRow &r : got)
        QVERIFY(r.item.m_strComment.find('\r') == std::string::npos);
}

void TestMacListFile::missingFile()
{
    std::vector<MacListRow> rows;
    std::vector<std::string> bad;
    // A missing file has its own result, apart from an existing file that yields no rows.
    QCOMPARE(ReadMacListFile(m_path, rows, bad), MacListRead::Missing);
    QVERIFY(rows.empty());
    QVERIFY(bad.empty());
}

void TestMacListFile::writeThenReadBack()
{
    WriteFile(m_path, "0,aa-bb-cc-dd-ee-ff,Desk"_ba);
    std::vector<MacListRow> rows;
    std::vector<std::string> bad;
    QCOMPARE(ReadMacListFile(m_path, rows, bad), MacListRead::Loaded);
    MacListRow extra;
    // Put into the list without going through the parser, so the upper case seen in the file below
    // is the writer's doing.
    extra.item = {"aa:bb:cc:dd:ee:ff", "\x83\x61, a,b \x88\x9F"};
    extra.checked = true;
    rows.push_back(extra);
    QVERIFY(WriteMacListFile(m_path, rows));
    // The writer ends each row with CR LF, including the one that came from a line without a
    // break.
    QCOMPARE(ReadFile(m_path), "0,AA-BB-CC-DD-EE-FF,Desk\r\n1,AA:BB:CC:DD:EE:FF,\x83\x61, a,b \x88\x9F\r\n"_ba);

    std::vector<MacListRow> again;
    QCOMPARE(ReadMacListFile(m_path, again, bad), MacListRead::Loaded);
    QVERIFY(bad.empty());
    QCOMPARE(again.size(), size_t(2));
    QCOMPARE(again[1].item.m_strComment, extra.item.m_strComment);
    QVERIFY(again[1].checked);
}

void TestMacListFile::emptyListWritesEmptyFile()
{
    WriteFile(m_path, "0,00-00-00-00-00-00,old\r\n"_ba);
    // Saving no rows empties the file but keeps it, so the next read answers Loaded and not
    // Missing.
    QVERIFY(WriteMacListFile(m_path, {}));
    QVERIFY(QFile::exists(m_path));
    QCOMPARE(ReadFile(m_path), QByteArray());
    std::vector<MacListRow> rows;
    std::vector<std::string> bad;
    QCOMPARE(ReadMacListFile(m_path, rows, bad), MacListRead::Loaded);
    QVERIFY(rows.empty() && bad.empty());
}

void TestMacListFile::unwritableKeepsOldFile()
{
    // A folder that does not exist makes the write fail with a plain false.
    QVERIFY(!WriteMacListFile(m_dir->filePath(u"no/such/dir/Mac.lst"_s), {}));

    const QByteArray old = "1,00-00-00-00-00-00,keep\r\n"_ba;
    WriteFile(m_path, old);
    if (!MakeReadOnly(m_dir->path()))
        QSKIP("cannot make the directory read-only");
    MacListRow row;
    row.item = {"11-22-33-44-55-66", "new"};
    // Result and file content are stored first and the permissions given back before any check,
    // because a failing check returns at once and would leave the folder read-only.
    const bool written = WriteMacListFile(m_path, {row});
    const QByteArray after = ReadFile(m_path);
    UndoReadOnly(m_dir->path());
    QVERIFY(!written);
    QCOMPARE(after, old);
}

// A FIFO as the list file is refused at once, and a save leaves it a FIFO.
void TestMacListFile::fifoIsRefused()
{
    FifoFile fifo(m_path, "0,aa-bb-cc-dd-ee-ff,Desk\r\n"_ba);
    QVERIFY(fifo.made());
    std::vector<MacListRow> rows;
    std::vector<std::string> bad;
    QCOMPARE(ReadMacListFile(m_path, rows, bad), MacListRead::Unreadable);
    QVERIFY(rows.empty());
    QVERIFY(!WriteMacListFile(m_path, {}));
    QVERIFY(fifo.stillFifo());
}

void TestMacListFile::badMacMessage()
{
    // The MAC text comes first, followed by the fixed message; an empty MAC leaves just the two
    // spaces in front.
    QCOMPARE(BadMacMessage("00-11"), u"00-11  \nMac Address が正しくありません !!   \nスキップします"_s);
    // File text is an argument, never a format: placeholders in it stay as they are.
    QCOMPARE(BadMacMessage("%1%2%S"), u"%1%2%S  \nMac Address が正しくありません !!   \nスキップします"_s);
    QCOMPARE(BadMacMessage(""), u"  \nMac Address が正しくありません !!   \nスキップします"_s);
    // The two bytes are one double-byte character and must be decoded before they are shown.
    QCOMPARE(BadMacMessage("\x83\x41"), u"ア  \nMac Address が正しくありません !!   \nスキップします"_s);
    QCOMPARE(MacListFileErrorMessage(), u" File Open Error !!  "_s);
}

// These tests use no widgets or event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestMacListFile)
#include "tst_maclistfile.moc"
