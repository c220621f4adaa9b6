#include "cli/clioptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>
#include <map>

namespace {

QString programName() { return QCoreApplication::applicationName(); }

CliCommandLine failure(const QString &line)
{
    CliCommandLine c;
    c.m_nOutcome = CliCommandLine::Fail;
    c.m_nExitCode = CliExitUsage;
    c.m_strOutput = programName() + QStringLiteral(": ") + line + u'\n' + CliUsage();
    return c;
}

bool parseCount(const QString &text, int64_t min, int64_t max, int64_t *out)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < min || v > max)
        return false;
    *out = v;
    return true;
}

bool parsePort(const QString &text, uint32_t *out)
{
    int64_t v = 0;
    if (!parseCount(text, 0, 65535, &v))
        return false;
    *out = uint32_t(v);
    return true;
}

const char *const kDescription =
    "Socket tester without a window: opens one socket, prints what arrives as the\n"
    "receive pane shows it, sends escape text or files, and stops on a condition.\n"
    "\n"
    "Commands:\n"
    "  tcp-server PORT             listen on IPv4 and IPv6; each connection is an entry\n"
    "  tcp-client HOST PORT        connect; stops when the peer closes\n"
    "  udp LOCAL_PORT [HOST PORT]  bind; HOST PORT is where sends and echoes go\n"
    "\n"
    "Time-stamp lines (-t) read\n"
    "  [HH:MM:SS.uuuuuu +S.uuuuuu] N bytes from ADDRESS:PORT\n"
    "with the local time of the read, the seconds since the previous record and the\n"
    "peer as the socket list shows it ([::1]:PORT for IPv6).\n"
    "\n"
    "Exit status: 0 a stop condition was met or the peer closed, 1 network or file\n"
    "error, 2 usage error, 3 --timeout ran out first, 4 sends could not all go.";

} // namespace

QString CliUsage()
{
    const QString name = programName();
    return QStringLiteral("Usage: %1 [options] tcp-server PORT\n"
                          "       %1 [options] tcp-client HOST PORT\n"
                          "       %1 [options] udp LOCAL_PORT [HOST PORT]\n"
                          "Try '%1 --help' for the options.\n")
        .arg(name);
}

CliCommandLine ParseCliCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    auto valueOption = [&](QStringList names, const char *text, const char *value) {
        QCommandLineOption o(names, QString::fromLatin1(text), QString::fromLatin1(value));
        parser.addOption(o);
        return o;
    };
    auto flagOption = [&](QStringList names, const char *text) {
        QCommandLineOption o(names, QString::fromLatin1(text));
        parser.addOption(o);
        return o;
    };
    const auto mode = valueOption({QStringLiteral("m"), QStringLiteral("mode")},
                                  "What stdout gets: hex, chr, txt (the default) or txt2, the receive pane's "
                                  "text in UTF-8, or raw, the bytes as they are.",
                                  "hex|chr|txt|txt2|raw");
    const auto cp932 = flagOption({QStringLiteral("cp932")}, "Write the text's own Shift-JIS bytes, not UTF-8.");
    const auto stamps = flagOption({QStringLiteral("t"), QStringLiteral("timestamps")},
                                   "A time-stamp line before each record (one read, one datagram).");
    const auto send = valueOption({QStringLiteral("s"), QStringLiteral("send")},
                                  "Send TEXT, with <STX> and <ff> escapes. A client sends once connected, a "
                                  "server to each connection, udp to HOST PORT.",
                                  "TEXT");
    const auto sendFile = valueOption({QStringLiteral("f"), QStringLiteral("send-file")},
                                      "Send the bytes of FILE as they are. -s and -f may be repeated; the parts "
                                      "go as one send, in order.",
                                      "FILE");
    const auto crlf = flagOption({QStringLiteral("crlf")}, "Add CR LF to each send.");
    const auto repeat = valueOption({QStringLiteral("repeat")}, "Send N times in all (1 by default).", "N");
    const auto interval = valueOption({QStringLiteral("interval")},
                                      "Milliseconds from one send to the next (1000 by default).", "MS");
    const auto echo = flagOption({QStringLiteral("e"), QStringLiteral("echo")},
                                 "Send every received chunk back, as the window's echo.");
    const auto save = valueOption({QStringLiteral("o"), QStringLiteral("save")},
                                  "Write every received byte to FILE as it arrives.", "FILE");
    const auto count = valueOption({QStringLiteral("c"), QStringLiteral("count")},
                                   "Stop after N records.", "N");
    const auto bytes = valueOption({QStringLiteral("b"), QStringLiteral("bytes")},
                                   "Stop once N bytes have arrived.", "N");
    const auto timeout = valueOption({QStringLiteral("w"), QStringLiteral("timeout")},
                                     "Stop after SECONDS (exit status 3).", "SECONDS");
    const auto quiet = flagOption({QStringLiteral("q"), QStringLiteral("quiet")}, "Nothing on stdout.");
    const auto lang = valueOption({QStringLiteral("lang")}, "Language of the messages: ja or en.", "ja|en");

    // Options of features this build does not have yet: known, so that they are refused
    // as such rather than as unknown.
    std::vector<QCommandLineOption> unavailable;
    for (const QStringList &names : {QStringList{QStringLiteral("checksum")},
                                     QStringList{QStringLiteral("r"), QStringLiteral("rules")},
                                     QStringList{QStringLiteral("tls")},
                                     QStringList{QStringLiteral("multicast")}}) {
        QCommandLineOption o(names);
        if (names.first() != QStringLiteral("tls"))
            o.setValueName(QStringLiteral("VALUE"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
        unavailable.push_back(o);
    }
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("tcp-server, tcp-client or udp."),
                                 QStringLiteral("command"));
    parser.addPositionalArgument(QStringLiteral("arguments"), QStringLiteral("The command's address and ports."),
                                 QStringLiteral("[arguments...]"));

    if (!parser.parse(arguments))
        return failure(parser.errorText());
    for (const QCommandLineOption &o : unavailable) {
        if (parser.isSet(o))
            return failure(QStringLiteral("--%1: not available").arg(o.names().last()));
    }

    CliCommandLine c;
    CliOptions &opt = c.m_options;
    if (parser.isSet(lang)) {
        opt.m_strLang = parser.value(lang);
        if (opt.m_strLang != QStringLiteral("ja") && opt.m_strLang != QStringLiteral("en"))
            return failure(QStringLiteral("--lang takes ja or en, not '%1'").arg(opt.m_strLang));
    }
    if (parser.isSet(help)) {
        c.m_nOutcome = CliCommandLine::Print;
        c.m_strOutput = parser.helpText();
        return c;
    }
    if (parser.isSet(version)) {
        c.m_nOutcome = CliCommandLine::Print;
        c.m_strOutput = programName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
        return c;
    }

    if (parser.isSet(mode)) {
        static const std::map<QString, int> modes = {
            {QStringLiteral("hex"), CliHex}, {QStringLiteral("chr"), CliChr}, {QStringLiteral("txt"), CliTxt},
            {QStringLiteral("txt2"), CliTxt2}, {QStringLiteral("raw"), CliRaw},
        };
        const auto it = modes.find(parser.value(mode));
        if (it == modes.end())
            return failure(QStringLiteral("--mode takes hex, chr, txt, txt2 or raw, not '%1'").arg(parser.value(mode)));
        opt.m_nMode = it->second;
    }
    opt.m_bCp932 = parser.isSet(cp932);
    opt.m_bTimestamps = parser.isSet(stamps);
    opt.m_bQuiet = parser.isSet(quiet);
    opt.m_bCrlf = parser.isSet(crlf);
    opt.m_bEcho = parser.isSet(echo);
    opt.m_strSave = parser.value(save);
    if (parser.isSet(save) && opt.m_strSave.isEmpty())
        return failure(QStringLiteral("--save needs a file name"));

    // -s and -f in the order they were given.
    const QStringList texts = parser.values(send);
    const QStringList files = parser.values(sendFile);
    qsizetype nextText = 0, nextFile = 0;
    for (const QString &name : parser.optionNames()) {
        if (send.names().contains(name) && nextText < texts.size())
            opt.m_sendParts.push_back({false, texts.at(nextText++)});
        else if (sendFile.names().contains(name) && nextFile < files.size())
            opt.m_sendParts.push_back({true, files.at(nextFile++)});
    }

    struct Limit {
        const QCommandLineOption &option;
        int64_t min;
        int64_t *out;
    };
    for (const Limit &l : {Limit{repeat, 1, &opt.m_nRepeat}, Limit{interval, 0, &opt.m_nIntervalMs},
                           Limit{count, 1, &opt.m_nCount}, Limit{bytes, 1, &opt.m_nBytes}}) {
        if (parser.isSet(l.option) && !parseCount(parser.value(l.option), l.min, INT64_MAX / 2, l.out))
            return failure(QStringLiteral("--%1 takes a whole number of at least %2, not '%3'")
                               .arg(l.option.names().last())
                               .arg(l.min)
                               .arg(parser.value(l.option)));
    }
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double seconds = parser.value(timeout).toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 1e9)
            return failure(QStringLiteral("--timeout takes a number of seconds above 0, not '%1'")
                               .arg(parser.value(timeout)));
        opt.m_nTimeoutMs = std::max<int64_t>(1, std::llround(seconds * 1000));
    }
    if ((parser.isSet(repeat) || parser.isSet(interval)) && opt.m_sendParts.empty())
        return failure(QStringLiteral("--repeat and --interval need something to send (-s or -f)"));

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return failure(QStringLiteral("no command given"));
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    auto badPort = [](const QString &text) {
        return failure(QStringLiteral("a port is a number from 0 to 65535, not '%1'").arg(text));
    };
    if (command == QStringLiteral("tcp-server")) {
        opt.m_nCommand = CliOptions::TcpServerCommand;
        if (rest.size() != 1)
            return failure(QStringLiteral("tcp-server takes one PORT"));
        if (!parsePort(rest.at(0), &opt.m_nLocalPort))
            return badPort(rest.at(0));
    } else if (command == QStringLiteral("tcp-client")) {
        opt.m_nCommand = CliOptions::TcpClientCommand;
        if (rest.size() != 2)
            return failure(QStringLiteral("tcp-client takes HOST and PORT"));
        opt.m_strHost = rest.at(0);
        opt.m_bHasHost = true;
        if (opt.m_strHost.isEmpty())
            return failure(QStringLiteral("the host is empty"));
        if (!parsePort(rest.at(1), &opt.m_nHostPort))
            return badPort(rest.at(1));
    } else if (command == QStringLiteral("udp")) {
        opt.m_nCommand = CliOptions::UdpCommand;
        if (rest.size() != 1 && rest.size() != 3)
            return failure(QStringLiteral("udp takes LOCAL_PORT, or LOCAL_PORT HOST PORT"));
        if (!parsePort(rest.at(0), &opt.m_nLocalPort))
            return badPort(rest.at(0));
        if (rest.size() == 3) {
            opt.m_strHost = rest.at(1);
            opt.m_bHasHost = true;
            if (opt.m_strHost.isEmpty())
                return failure(QStringLiteral("the host is empty"));
            if (!parsePort(rest.at(2), &opt.m_nHostPort))
                return badPort(rest.at(2));
        } else if (!opt.m_sendParts.empty() || opt.m_bEcho) {
            return failure(QStringLiteral("udp needs HOST PORT to send or echo"));
        }
    } else {
        return failure(QStringLiteral("unknown command '%1'").arg(command));
    }
    return c;
}
