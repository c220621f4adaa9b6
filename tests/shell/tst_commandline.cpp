// The command line: options, the file, and what start-up does with help, version and errors.
#include "shellfixture.h"

#include "platform/language.h"
#include "shell/commandline.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <vector>

using namespace Qt::StringLiterals;

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("lumox"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
        InstallTranslations(u"en"_s);
    }
    void cleanupTestCase() { InstallTranslations(u"ja"_s); }

    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("outputStart");
        // Null stands for "not given" and compares equal to an empty QString. As an outputStart it
        // is a prefix of any text, so the rows that run the program do not check the output.
        const QString none;
        // The outcome column holds an int, so the enumerators are converted here once and compared
        // as numbers in parse.
        const int run = CommandLine::Run, print = CommandLine::Print, fail = CommandLine::Fail;
        QTest::newRow("nothing") << QStringList{} << run << 0 << none << none << none << none;
        QTest::newRow("file") << QStringList{u"a b.txt"_s} << run << 0 << u"a b.txt"_s << none << none << none;
        QTest::newRow("first file counts") << QStringList{u"a.txt"_s, u"b.txt"_s} << run << 0 << u"a.txt"_s
                                           << none << none << none;
        // After "--" a name that begins with a dash is a file, not an option.
        QTest::newRow("file after --") << QStringList{u"--"_s, u"-x.txt"_s} << run << 0 << u"-x.txt"_s << none
                                       << none << none;
        // Covers both ways to give a value: as the next argument for --config and after "=" for
        // --lang.
        QTest::newRow("options and file") << QStringList{u"--config"_s, u"/tmp/cfg"_s, u"--lang=en"_s, u"f.txt"_s}
                                          << run << 0 << u"f.txt"_s << u"/tmp/cfg"_s << u"en"_s << none;
        QTest::newRow("lang ja") << QStringList{u"--lang"_s, u"ja"_s} << run << 0 << none << none << u"ja"_s << none;
        // A request for help wins over the file: the outcome is Print and m_strFile stays empty,
        // although f.txt was given.
        QTest::newRow("help") << QStringList{u"--help"_s, u"f.txt"_s} << print << 0 << none << none << none
                              << u"Usage: "_s;
        QTest::newRow("-h") << QStringList{u"-h"_s} << print << 0 << none << none << none << u"Usage: "_s;
        QTest::newRow("help-all") << QStringList{u"--help-all"_s} << print << 0 << none << none << none << u"Usage: "_s;
        QTest::newRow("version") << QStringList{u"--version"_s} << print << 0 << none << none << none
                                 << u"lumox 1.0\n"_s;
        QTest::newRow("-v") << QStringList{u"-v"_s} << print << 0 << none << none << none << u"lumox 1.0\n"_s;
        QTest::newRow("unknown short") << QStringList{u"-x"_s} << fail << 2 << none << none << none
                                       << u"lumox: Unknown option 'x'.\nUsage: "_s;
        QTest::newRow("unknown long") << QStringList{u"--frob"_s, u"f.txt"_s} << fail << 2 << none << none << none
                                      << u"lumox: Unknown option 'frob'.\nUsage: "_s;
        QTest::newRow("config without value") << QStringList{u"--config"_s} << fail << 2 << none << none << none
                                              << u"lumox: Missing value after '--config'.\nUsage: "_s;
        QTest::newRow("bad lang") << QStringList{u"--lang"_s, u"de"_s} << fail << 2 << none << none << none
                                  << u"lumox: --lang takes ja or en, not 'de'\n"_s;
        // /dev/null exists but is not a folder, so the option has a value and is still refused
        // with status 2.
        QTest::newRow("config on a file") << QStringList{u"--config"_s, u"/dev/null"_s} << fail << 2 << none << none
                                          << none << u"lumox: --config needs a folder: '/dev/null'\n"_s;
    }

    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(int, outcome);
        QFETCH(int, exitCode);
        QFETCH(QString, file);
        QFETCH(QString, config);
        QFETCH(QString, lang);
        QFETCH(QString, outputStart);
        // The parser expects the program name as the first argument, as in argv, so it is put in
        // front of each row's list.
        const CommandLine c = ParseCommandLine(QStringList{u"lumox"_s} + args);
        QCOMPARE(int(c.m_nOutcome), outcome);
        QCOMPARE(c.m_nExitCode, exitCode);
        QCOMPARE(c.m_strFile, file);
        QCOMPARE(c.m_strConfigDir, config);
        QCOMPARE(c.m_strLang, lang);
        QVERIFY2(c.m_strOutput.startsWith(outputStart), qPrintable(c.m_strOutput));
        // An error about a value is one line, without the usage.
        if (outcome == CommandLine::Fail && !outputStart.contains(u"Usage"_s))
            QCOMPARE(c.m_strOutput.count(u'\n'), 1);
    }

    // The help names the files and the folder they are in.
    void helpNamesTheFiles()
    {
        // The folder given by --config appears in the help text, so the help shows the paths this
        // very command line would use.
        const CommandLine c = ParseCommandLine({u"lumox"_s, u"--config"_s, u"/srv/lumox"_s, u"--help"_s});
        QCOMPARE(int(c.m_nOutcome), int(CommandLine::Print));
        QVERIFY2(c.m_strOutput.contains(u"/srv/lumox/Lumox.ini"_s), qPrintable(c.m_strOutput));
        QVERIFY(c.m_strOutput.contains(u"/srv/lumox/Mac.lst"_s));
        QVERIFY(c.m_strOutput.contains(u"--config <dir>"_s));
        QVERIFY(c.m_strOutput.contains(u"--lang <ja|en>"_s));
    }

    // Under Japanese the whole help is Japanese, the parser's words too; only the option
    // names, value names and paths stay as they are typed.
    void helpInJapanese()
    {
        QVERIFY(InstallTranslations(u"ja"_s));
        const CommandLine c = ParseCommandLine({u"lumox"_s, u"--help"_s});
        InstallTranslations(u"en"_s);
        const QString &help = c.m_strOutput;
        QVERIFY2(help.startsWith(u"使い方: lumox [オプション] [ファイル]\n"_s), qPrintable(help));
        for (const QString &part : {u"\nオプション:\n"_s, u"  -h, --help      このヘルプを表示します。\n"_s,
                                    u"\n引数:\n  ファイル        開く送信テキスト、または *.lumox のワークスペース。\n"_s, u"\nファイル:\n"_s})
            QVERIFY2(help.contains(part), qPrintable(part));
        // No English sentence is left: a line's text after its names and paths is Japanese.
        QString words = help;
        words.remove(QRegularExpression(u"--?[a-z-]+( <[^>]+>)?|<dir>|\\S*[/.~$]\\S*|\\b(lumox|ja|en|TCP|UDP|MAC|Qt)\\b"_s));
        QVERIFY2(!words.contains(QRegularExpression(u"[A-Za-z]{3,}"_s)), qPrintable(words));
    }

    // Flags are not opened as files: start-up ends with the right status and no box.
    void startUpEnds_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<int>("status");
        QTest::newRow("help") << u"--help"_s << 0;
        QTest::newRow("version") << u"--version"_s << 0;
        QTest::newRow("unknown") << u"-x"_s << 2;
        QTest::newRow("bad lang") << u"--lang=xx"_s << 2;
    }
    // InitInstance returns false both for text that was asked for and for errors; only ExitStatus
    // tells them apart, 0 for the first and 2 for the second. The null frame shows that no main
    // window was made.
    void startUpEnds()
    {
        QFETCH(QString, arg);
        QFETCH(int, status);
        ShellFixture f;
        QVERIFY(!f.start({arg}));
        QCOMPARE(f.app->ExitStatus(), status);
        QVERIFY(!f.frame);
        QVERIFY(f.messages.texts.isEmpty());
    }

    // Help and version need no display; a file named like a flag after "--" is no request.
    void textOnlyRunsOffscreen_data()
    {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<bool>("offscreen");
        QTest::newRow("version") << QByteArrayList{"--version"} << true;
        // The option is recognised after a file name too, not only as the first argument.
        QTest::newRow("help after a file") << QByteArrayList{"f.txt", "-h"} << true;
        QTest::newRow("file") << QByteArrayList{"f.txt"} << false;
        QTest::newRow("after --") << QByteArrayList{"--", "--help"} << false;
    }
    void textOnlyRunsOffscreen()
    {
        QFETCH(QByteArrayList, args);
        QFETCH(bool, offscreen);
        const QByteArray previous = qgetenv("QT_QPA_PLATFORM");
        // A marker that tells whether the call changed the variable: it becomes "offscreen" or is
        // still "chosen". Qt reads the variable when the application object is constructed, which
        // has already happened, so the running test keeps its platform.
        qputenv("QT_QPA_PLATFORM", "chosen");
        // The name has to be added before the pointers are collected, since argv points into the
        // byte arrays held by args and changing the list could leave those pointers dangling.
        args.prepend("lumox");
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        UseOffscreenForTextOnly(int(argv.size()), argv.data());
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        // Put back before the comparison, because a failing QCOMPARE returns from the function at
        // once and the marker would stay for later tests.
        qputenv("QT_QPA_PLATFORM", previous);
        QCOMPARE(platform, offscreen ? QByteArray("offscreen") : QByteArray("chosen"));
    }

    void startUpKeepsLanguage()
    {
        ShellFixture f;
        // ShellFixture installs Japanese in its constructor, so getting en here shows that the
        // option, not the language installed before, decides.
        QVERIFY(f.start({u"--lang"_s, u"en"_s}));
        QCOMPARE(f.app->Language(), u"en"_s);
    }
};

// Creates a full application object, which the windows opened through ShellFixture need.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
