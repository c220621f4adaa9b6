#include "shell/commandline.h"

#include "shell/configfolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr int kUsageExit = 2;


// Columns on a terminal: East Asian characters take two.
int columns(const QString &text)
{
    int n = 0;
    for (const QChar c : text)
        n += c.unicode() >= 0x1100 ? 2 : 1;
    return n;
}

QString filesText(const QString &configDir)
{
    const QString folder = QDir::toNativeSeparators(ConfigFolder(configDir));
    return QCoreApplication::translate("CommandLine", "\nファイル:\n"
              "  %1/Lumox.ini  設定\n"
              "  %1/Mac.lst    マジックパケット送信の MAC アドレス一覧\n"
              "フォルダは --config で指定したフォルダです。指定がなければ、Lumox.ini のある\n"
              "作業フォルダ、それもなければユーザーの設定フォルダ ($XDG_CONFIG_HOME/lumox、\n"
              "既定では ~/.config/lumox) です。\n")
        .arg(folder);
}

// The whole help in the interface language, the parser's own words included.
QString helpText(const QString &program)
{
    const QString file = QCoreApplication::translate("CommandLine", "ファイル");
    const std::pair<QString, QString> options[] = {
        {QStringLiteral("-h, --help"), QCoreApplication::translate("CommandLine", "このヘルプを表示します。")},
        {QStringLiteral("--help-all"), QCoreApplication::translate("CommandLine", "このヘルプを表示します。")},
        {QStringLiteral("-v, --version"), QCoreApplication::translate("CommandLine", "バージョン情報を表示します。")},
        {QStringLiteral("--config <dir>"), QCoreApplication::translate("CommandLine", "Lumox.ini と Mac.lst を <dir> に置きます。")},
        {QStringLiteral("--lang <ja|en>"), QCoreApplication::translate("CommandLine", "画面の言語: ja または en。")},
    };
    int width = columns(file);
    for (const auto &o : options)
        width = std::max(width, columns(o.first));
    const auto row = [width](const QString &name, const QString &text) {
        return QStringLiteral("  ") + name + QString(width - columns(name) + 2, u' ') + text + u'\n';
    };
    QString text = QCoreApplication::translate("CommandLine", "使い方: %1 [オプション] [%2]").arg(program, file) + u'\n'
                   + QCoreApplication::translate("CommandLine", "ソケット通信テスタ: TCP サーバとクライアント、UDP ソケット、ブロードキャスト。") + u'\n'
                   + u'\n' + QCoreApplication::translate("CommandLine", "オプション:") + u'\n';
    for (const auto &o : options)
        text += row(o.first, o.second);
    text += u'\n' + QCoreApplication::translate("CommandLine", "引数:") + u'\n' + row(file, QCoreApplication::translate("CommandLine", "開く送信テキスト、または *.lumox のワークスペース。"));
    return text;
}

// Without a usage text the output is the error line alone, as for a bad option value.
CommandLine failure(const QString &line, const QString &usage = QString())
{
    CommandLine c;
    c.m_nOutcome = CommandLine::Fail;
    c.m_nExitCode = kUsageExit;
    c.m_strOutput = QCoreApplication::applicationName() + QStringLiteral(": ") + line + u'\n' + usage;
    return c;
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    // Qt's options for the window are QApplication's: --help-all is the same help.
    const QCommandLineOption helpAll(QStringLiteral("help-all"));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption config(QStringLiteral("config"), QString(), QStringLiteral("dir"));
    const QCommandLineOption lang(QStringLiteral("lang"), QString(), QStringLiteral("ja|en"));
    for (const QCommandLineOption &o : {help, helpAll, version, config, lang})
        parser.addOption(o);
    const QString program = arguments.value(0, QCoreApplication::applicationName());

    if (!parser.parse(arguments))
        return failure(parser.errorText(), helpText(program));

    CommandLine c;
    if (parser.isSet(config)) {
        c.m_strConfigDir = parser.value(config);
        const QFileInfo dir(c.m_strConfigDir);
        if (c.m_strConfigDir.isEmpty() || (dir.exists() && !dir.isDir()))
            return failure(QCoreApplication::translate("CommandLine", "--config にはフォルダを指定してください: '%1'").arg(c.m_strConfigDir));
    }
    if (parser.isSet(lang)) {
        c.m_strLang = parser.value(lang);
        if (c.m_strLang != QStringLiteral("ja") && c.m_strLang != QStringLiteral("en"))
            return failure(QCoreApplication::translate("CommandLine", "--lang には ja か en を指定してください ('%1' は指定できません)").arg(c.m_strLang));
    }
    if (parser.isSet(help) || parser.isSet(helpAll)) {
        c.m_nOutcome = CommandLine::Print;
        c.m_strOutput = helpText(program) + filesText(c.m_strConfigDir);
        return c;
    }
    if (parser.isSet(version)) {
        c.m_nOutcome = CommandLine::Print;
        c.m_strOutput = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
        return c;
    }
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty())
        c.m_strFile = files.first();
    return c;
}

void UseOffscreenForTextOnly(int argc, char *argv[])
{
    // Starts at 1, since argv[0] is the program name.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            return; // the rest are file names
        for (const char *flag : {"-h", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(arg, flag) == 0) {
                // Replaces a platform already set in the environment, which might need a display.
                qputenv("QT_QPA_PLATFORM", "offscreen");
                return;
            }
        }
    }
}
