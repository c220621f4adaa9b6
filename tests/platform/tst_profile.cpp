/*
 * Checks reading and writing of an INI file through the profile functions, at the level of bytes.
 * The path they work on is shared by the whole process, so init() points it at a new temporary
 * directory before each test and each data row. Tests then either put exact bytes there with
 * WriteFile() and read single values back, or write values and compare the whole file with
 * ReadFile(). Reading takes LF and CR LF alike, while the files compared after writing have CR LF
 * throughout.
 */
#include "platform/profile.h"

#include "tests/testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaultPathIsWorkingDirectory();
    void missingFileGivesDefaults();
    void readString_data();
    void readString();
    void readInt_data();
    void readInt();
    void survivesOddFiles();
    void writeCreatesFile();
    void rewriteKeepsEverythingElse();
    void addsKeyToExistingSection();
    void unwritableFileFailsQuietly();
    void fifoIsRefused();

private:
    // Names a file that init() does not create, so a test that writes nothing first starts with a
    // missing file.
    QString m_path;
    // Replacing the pointer in init() deletes the directory of the test before, with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProfile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(u"Lumox.ini"_s);
    SetProfilePath(m_path);
}

void TestProfile::defaultPathIsWorkingDirectory()
{
    // An empty path brings back the default, Lumox.ini in the working directory. The test's own
    // path is set again afterwards.
    SetProfilePath(QString());
    QCOMPARE(ProfilePath(), QDir::currentPath() + u"/Lumox.ini"_s);
    SetProfilePath(m_path);
    QCOMPARE(ProfilePath(), m_path);
}

void TestProfile::missingFileGivesDefaults()
{
    QCOMPARE(GetProfileString("Main Section", "Host IP", "localhost"), std::string("localhost"));
    // A null default counts as an empty string; building a std::string from the null pointer
    // itself would be undefined.
    QCOMPARE(GetProfileString("Main Section", "Host IP", nullptr), std::string());
    QCOMPARE(GetProfileInt("Main Section", "Host Port", 7600), 7600);
}

void TestProfile::readString_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray crlf = "[Main Section]\r\nHost IP=127.0.0.5\r\nDisp Mode=3\r\n"_ba;
    QTest::newRow("CR LF") << crlf << "Main Section"_ba << "Host IP"_ba << "127.0.0.5"_ba;
    QTest::newRow("LF only") << "[Main Section]\nHost IP=h\n"_ba << "Main Section"_ba << "Host IP"_ba << "h"_ba;
    QTest::newRow("no line break at end") << "[Main Section]\nHost IP=h"_ba << "Main Section"_ba
                                          << "Host IP"_ba << "h"_ba;
    // Section and key names are matched without regard to case.
    QTest::newRow("names in other case") << crlf << "MAIN section"_ba << "host ip"_ba << "127.0.0.5"_ba;
    // Blanks are dropped inside the brackets and at both ends of key and value, but the one within
    // "a b" stays.
    QTest::newRow("blanks around name and value")
        << "  [ Main Section ]  \r\n  Host IP  =  a b  \r\n"_ba << "Main Section"_ba << "Host IP"_ba << "a b"_ba;
    // A key that is present without a value gives an empty string, not the default.
    QTest::newRow("empty value") << "[S]\r\nK=\r\n"_ba << "S"_ba << "K"_ba << ""_ba;
    // The line is split at its first "=", so later ones belong to the value.
    QTest::newRow("value with =") << "[S]\r\nK=a=b\r\n"_ba << "S"_ba << "K"_ba << "a=b"_ba;
    QTest::newRow("first of two keys wins") << "[S]\r\nK=one\r\nK=two\r\n"_ba << "S"_ba << "K"_ba << "one"_ba;
    QTest::newRow("key of another section") << "[A]\r\nK=a\r\n[S]\r\nX=1\r\n"_ba << "S"_ba << "K"_ba
                                            << "<def>"_ba;
    QTest::newRow("section missing") << "[A]\r\nK=a\r\n"_ba << "S"_ba << "K"_ba << "<def>"_ba;
    QTest::newRow("key before any section") << "K=a\r\n[S]\r\n"_ba << "S"_ba << "K"_ba << "<def>"_ba;
    // The search goes on after the first [S], which lacks K, and finds it under [s].
    QTest::newRow("second section of the same name") << "[S]\r\nA=1\r\n[T]\r\n[s]\r\nK=b\r\n"_ba << "S"_ba
                                                     << "K"_ba << "b"_ba;
    // Values are passed on as raw bytes, with no conversion of their encoding.
    QTest::newRow("CP932 bytes unchanged") << "[S]\r\nK=\x83\x7A\x83\x58\x83\x67\r\n"_ba << "S"_ba << "K"_ba
                                           << "\x83\x7A\x83\x58\x83\x67"_ba;
    QTest::newRow("line without =") << "[S]\r\njunk line\r\nK=v\r\n"_ba << "S"_ba << "K"_ba << "v"_ba;
    // The _ba suffix takes the literal's length, so the value is three bytes long and the NUL must
    // survive the std::string on the way back.
    QTest::newRow("NUL byte in a value") << "[S]\r\nK=a\0b\r\n"_ba << "S"_ba << "K"_ba << "a\0b"_ba;
    QTest::newRow("comment line kept out") << "[S]\r\n;K=c\r\nK=v\r\n"_ba << "S"_ba << "K"_ba << "v"_ba;
}

void TestProfile::readString()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    WriteFile(m_path, file);
    // No row stores "<def>" as a value, so getting it proves that the key was not found.
    QCOMPARE(QByteArray::fromStdString(GetProfileString(section.constData(), key.constData(), "<def>")),
             expected);
}

void TestProfile::readInt_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "7600"_ba << 7600;
    QTest::newRow("negative") << "-5"_ba << -5;
    QTest::newRow("plus sign") << "+3"_ba << 3;
    // Digits are read up to the first other character, so "42abc" gives 42. Text without leading
    // digits gives 0, and only an empty value or a missing key gives the default of 99.
    QTest::newRow("trailing garbage") << "42abc"_ba << 42;
    QTest::newRow("no digits") << "abc"_ba << 0;
    QTest::newRow("sign only") << "-"_ba << 0;
    QTest::newRow("empty gives default") << ""_ba << 99;
    QTest::newRow("flag 5") << "5"_ba << 5;
    QTest::newRow("largest") << "2147483647"_ba << 2147483647;
    // Written as a difference because 2147483648 does not fit an int.
    QTest::newRow("smallest") << "-2147483648"_ba << int(-2147483647 - 1);
}

void TestProfile::readInt()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    WriteFile(m_path, "[Main Section]\r\nDisp Mode=" + value + "\r\n");
    QCOMPARE(GetProfileInt("Main Section", "Disp Mode", 99), expected);
    QCOMPARE(GetProfileInt("Main Section", "Other", 99), 99);
}

void TestProfile::survivesOddFiles()
{
    // A 10 MB line without "=", then several MB of other keys, then the key looked for.
    QByteArray file = "[S]\r\n"_ba + QByteArray(10 * 1024 * 1024, 'x') + "\r\n"_ba;
    for (int i = 0; i < 100000; ++i)
        file += "Key" + QByteArray::number(i) + "=some value\r\n";
    file += "Wanted=found\r\n"_ba;
    WriteFile(m_path, file);
    QCOMPARE(GetProfileString("S", "Wanted", ""), std::string("found"));
    QCOMPARE(GetProfileInt("S", "Key99999", 0), 0);

    QVERIFY(WriteProfileString("S", "Wanted", "changed"));
    QCOMPARE(GetProfileString("S", "Wanted", ""), std::string("changed"));
    // "changed" is two bytes longer than "found". The file had CR LF already, so nothing else may
    // alter its size.
    QCOMPARE(ReadFile(m_path).size(), file.size() + 2);

    // Random bytes do not upset the reader.
    QByteArray noise;
    // The unsigned product wraps by definition and its top eight bits are kept, so the 1 MiB of
    // noise is the same in each run.
    for (int i = 0; i < 1 << 20; ++i)
        noise += char((i * 2654435761u) >> 24);
    WriteFile(m_path, noise);
    QCOMPARE(GetProfileString("S", "K", "def"), std::string("def"));
}

void TestProfile::writeCreatesFile()
{
    QVERIFY(WriteProfileString("Main Section", "Host IP", "localhost"));
    QVERIFY(WriteProfileInt("Main Section", "Host Port", -7600));
    QVERIFY(WriteProfileString("Recent File List", "File1", "/tmp/a b.txt"));
    // The second key joins the existing section, and a new section is set off by a blank line.
    QCOMPARE(ReadFile(m_path), "[Main Section]\r\nHost IP=localhost\r\nHost Port=-7600\r\n"
                               "\r\n[Recent File List]\r\nFile1=/tmp/a b.txt\r\n"_ba);
    QCOMPARE(GetProfileInt("Main Section", "Host Port", 0), -7600);
}

void TestProfile::rewriteKeepsEverythingElse()
{
    // The input has bare LF and no final line break; both come out as CR LF. The key keeps the
    // file's spelling "host ip", and the Host IP under [Other] stays as it was.
    WriteFile(m_path, "; settings\n[Other]\nHost IP=keep\n\n[Main Section]\nhost ip=old\nDisp Mode=2\n"
                      "[Tail]\nx=1"_ba);
    QVERIFY(WriteProfileString("MAIN SECTION", "Host IP", "new"));
    QCOMPARE(ReadFile(m_path), "; settings\r\n[Other]\r\nHost IP=keep\r\n\r\n[Main Section]\r\n"
                               "host ip=new\r\nDisp Mode=2\r\n[Tail]\r\nx=1\r\n"_ba);
}

void TestProfile::addsKeyToExistingSection()
{
    WriteFile(m_path, "[Main Section]\r\nA=1\r\n\r\n[Tail]\r\nB=2\r\n"_ba);
    QVERIFY(WriteProfileInt("Main Section", "C", 3));
    // The new key goes right after the section's last one, before the blank line that separates
    // [Tail].
    QCOMPARE(ReadFile(m_path), "[Main Section]\r\nA=1\r\nC=3\r\n\r\n[Tail]\r\nB=2\r\n"_ba);
    QCOMPARE(GetProfileInt("Main Section", "C", 0), 3);
    QCOMPARE(GetProfileInt("Tail", "C", 0), 0);
}

void TestProfile::unwritableFileFailsQuietly()
{
    // Missing directories are not created: the write returns false and reading gives the default.
    SetProfilePath(m_dir->filePath(u"missing/dir/Lumox.ini"_s));
    QVERIFY(!WriteProfileString("S", "K", "v"));
    QCOMPARE(GetProfileString("S", "K", "def"), std::string("def"));

    SetProfilePath(m_path);
    const QByteArray old = "[S]\r\nK=old\r\n"_ba;
    WriteFile(m_path, old);
    if (!MakeReadOnly(m_dir->path()))
        QSKIP("cannot make a read-only mount");
    QVERIFY(!WriteProfileString("S", "K", "new"));
    QVERIFY(!WriteProfileInt("S", "N", 1));
    QCOMPARE(ReadFile(m_path), old);
    QCOMPARE(GetProfileString("S", "K", ""), std::string("old"));
    // The directory must be writable again before m_dir is replaced or destroyed, as that deletes
    // it.
    UndoReadOnly(m_dir->path());
}

// A FIFO under the file's name is neither read (never waiting in open) nor replaced.
void TestProfile::fifoIsRefused()
{
    // If the FIFO were read, K would give "from the fifo" as a string and 0 as a number, so "def"
    // and 7 show that it was not.
    FifoFile fifo(m_path, "[S]\r\nK=from the fifo\r\n"_ba);
    QVERIFY(fifo.made());
    QCOMPARE(GetProfileString("S", "K", "def"), std::string("def"));
    QCOMPARE(GetProfileInt("S", "K", 7), 7);
    QVERIFY(!WriteProfileString("S", "K", "new"));
    QVERIFY(fifo.stillFifo());
}

QTEST_APPLESS_MAIN(TestProfile)
#include "tst_profile.moc"
