/*
 * Turns the argument list into a CliCommandLine: options for a run, a text to print, or an error
 * with its exit code. ParseCliCommandLine registers the options, parses, settles --help and
 * --version, reads the options common to the commands, then the command with its arguments, and
 * last checks which options fit that command. ConnectionOptions::Read and the checks after it use
 * fields filled earlier, so the order of these steps matters. An error ends the parse at once
 * through failure() or refusal(), which build a new result, so half-filled options are not passed
 * on.
 */
#include "cli/clioptions.h"

#include "cli/clicheckoptions.h"
#include "cli/clihelp.h"
#include "platform/hostaddress.h"
#include "platform/textencoding.h"
#include "sockets/socketoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>
#include <map>
#include <optional>
#include <utility>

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

// A well-formed command line asking for what cannot be done: the line alone.
CliCommandLine refusal(const QString &line)
{
    // Outcome and exit code are those of failure(); only the output is replaced, to leave out the
    // usage.
    CliCommandLine c = failure(line);
    c.m_strOutput = programName() + QStringLiteral(": ") + line + u'\n';
    return c;
}

// Takes a whole decimal number from min to max, both included. Empty text, trailing letters and
// numbers beyond 64 bits fail in toLongLong. On failure out is left alone, so a default stored
// there survives.
bool parseCount(const QString &text, int64_t min, int64_t max, int64_t *out)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < min || v > max)
        return false;
    *out = v;
    return true;
}

// 0 passes too: binding to port 0 lets the system choose a free one. The range check comes before
// the cast, so nothing is cut off in it.
bool parsePort(const QString &text, uint32_t *out)
{
    int64_t v = 0;
    if (!parseCount(text, 0, 65535, &v))
        return false;
    *out = uint32_t(v);
    return true;
}

// Where the sockets listen and send from, the TLS details, UDP's destinations and the
// encoding of typed texts: registered with the rest, read once the command is known.
struct ConnectionOptions {
    // The descriptions are empty because the help is not produced by the parser. Building the
    // struct also registers its options, so it has to exist before the parser runs.
    explicit ConnectionOptions(QCommandLineParser &parser)
        : bind({QStringLiteral("bind")}, QString(), QStringLiteral("ADDRESS")),
          sourcePort({QStringLiteral("source-port")}, QString(), QStringLiteral("PORT")),
          ipv4({QStringLiteral("4")}),
          ipv6({QStringLiteral("6")}),
          sni({QStringLiteral("sni")}, QString(), QStringLiteral("NAME")),
          tlsMin({QStringLiteral("tls-min")}, QString(), QStringLiteral("1.2|1.3")),
          tlsMax({QStringLiteral("tls-max")}, QString(), QStringLiteral("1.2|1.3")),
          alpn({QStringLiteral("alpn")}, QString(), QStringLiteral("LIST")),
          verifyClient({QStringLiteral("verify-client")}),
          replyToSender({QStringLiteral("reply-to-sender")}),
          multicastTtl({QStringLiteral("multicast-ttl")}, QString(), QStringLiteral("N")),
          noMulticastLoop({QStringLiteral("no-multicast-loop")}),
          utf8({QStringLiteral("utf8")})
    {
        // A new member has to be added to this list as well: the parser refuses an option it was
        // not told of as unknown.
        for (const QCommandLineOption *o : {&bind, &sourcePort, &ipv4, &ipv6, &sni, &tlsMin, &tlsMax, &alpn,
                                            &verifyClient, &replyToSender, &multicastTtl, &noMulticastLoop, &utf8})
            parser.addOption(*o);
    }

    // An error line for the usage, or empty.
    QString Read(const QCommandLineParser &parser, CliOptions &opt) const
    {
        // Needs the command, the host, the certificate files and m_bCp932 in opt already; the
        // tests below would otherwise judge by defaults.
        const bool tlsClient = opt.m_nCommand == CliOptions::TlsClientCommand;
        const bool tlsServer = opt.m_nCommand == CliOptions::TlsServerCommand;
        const bool client = tlsClient || opt.m_nCommand == CliOptions::TcpClientCommand;
        const bool udp = opt.m_nCommand == CliOptions::UdpCommand;
        const QByteArray host = opt.m_strHost.toLatin1();
        // True only for udp with a HOST that is a multicast group. --bind is refused for such a
        // run, while the two multicast options require it.
        const bool group = udp && opt.m_bHasHost && IsMulticastAddress(host.toStdString());

        if (parser.isSet(ipv4) && parser.isSet(ipv6))
            return QCoreApplication::translate("CliCommandLine", "-4 と -6 は一緒に指定できません");
        // 0 stands for neither option, leaving the address family open.
        opt.m_nFamily = parser.isSet(ipv4) ? 4 : parser.isSet(ipv6) ? 6 : 0;
        if (parser.isSet(bind)) {
            const std::string address = parser.value(bind).toStdString();
            // Holds a value for an IPv6 address and is empty for an IPv4 one, which the family
            // test below relies on: -4 with ::1 is refused, and so is -6 with 127.0.0.1. For IPv6
            // the text returned here is stored in place of the typed one.
            const std::optional<std::string> v6 = Ipv6LiteralText(address);
            if (!NumericAddress(address))
                return QCoreApplication::translate("CliCommandLine", "--bind には IPv4 か IPv6 のアドレスを指定してください ('%1' は指定できません)").arg(parser.value(bind));
            if ((opt.m_nFamily == 4 && v6) || (opt.m_nFamily == 6 && !v6))
                return QCoreApplication::translate("CliCommandLine", "--bind のアドレスが -4 か -6 のアドレス ファミリーと違います");
            // A group's members listen on the group's port at any address.
            if (group)
                return QCoreApplication::translate("CliCommandLine", "--bind はマルチキャスト グループの udp には使えません");
            opt.m_strBind = v6 ? QString::fromStdString(*v6) : parser.value(bind);
        }
        if (parser.isSet(sourcePort)) {
            if (!client)
                return QCoreApplication::translate("CliCommandLine", "--source-port は tcp-client と tls-client のオプションです");
            if (!parsePort(parser.value(sourcePort), &opt.m_nSourcePort))
                return QCoreApplication::translate("CliCommandLine", "ポートは 0 から 65535 の数です ('%1' は指定できません)").arg(parser.value(sourcePort));
        }

        if (parser.isSet(sni)) {
            opt.m_strSni = parser.value(sni);
            if (!tlsClient || opt.m_strSni.isEmpty())
                return QCoreApplication::translate("CliCommandLine", "--sni は tls-client のオプションで、名前を指定します");
        }
        // Both limits go through the same checks, each with its own field to fill. A limit that is
        // not given leaves its field untouched.
        for (const auto &[option, out] : {std::pair{&tlsMin, &opt.m_nTlsMin}, std::pair{&tlsMax, &opt.m_nTlsMax}}) {
            if (!parser.isSet(*option))
                continue;
            if (!tlsClient && !tlsServer)
                return QCoreApplication::translate("CliCommandLine", "--tls-min と --tls-max は tls-server と tls-client のオプションです");
            // Only these two spellings are taken. They become the protocol's own version numbers,
            // 0x0303 for 1.2 and 0x0304 for 1.3, which keep their order when compared.
            const QString v = parser.value(*option);
            if (v != QStringLiteral("1.2") && v != QStringLiteral("1.3"))
                return QCoreApplication::translate("CliCommandLine", "--%1 には 1.2 か 1.3 を指定してください ('%2' は指定できません)").arg(option->names().first(), v);
            *out = v == QStringLiteral("1.2") ? 0x0303 : 0x0304;
        }
        // 0 means that the limit was not given, so a single limit passes. A minimum of 1.3 with a
        // maximum of 1.2 is refused, as 0x0304 > 0x0303; equal limits pass and pin one version.
        if (opt.m_nTlsMin != 0 && opt.m_nTlsMax != 0 && opt.m_nTlsMin > opt.m_nTlsMax)
            return QCoreApplication::translate("CliCommandLine", "--tls-min が --tls-max より新しい版です");
        if (parser.isSet(alpn)) {
            opt.m_strAlpn = parser.value(alpn);
            if (!tlsClient && !tlsServer)
                return QCoreApplication::translate("CliCommandLine", "--alpn は tls-server と tls-client のオプションです");
            // split() keeps empty parts, so "h2,,http/1.1", "h2," and an empty list are all
            // refused by the test for an empty name. The limit of 255 counts UTF-8 bytes, not
            // characters, because ALPN gives the length of a name in one byte.
            const QStringList names = opt.m_strAlpn.split(u',');
            for (const QString &name : names)
                if (name.isEmpty() || name.toUtf8().size() > 255)
                    return QCoreApplication::translate("CliCommandLine", "--alpn にはコンマで区切った 1 から 255 バイトのプロトコル名を指定してください ('%1' は指定できません)").arg(opt.m_strAlpn);
        }
        opt.m_bVerifyClient = parser.isSet(verifyClient);
        // On tls-server, --verify-client and --cafile require each other: this test refuses the
        // first without the second, the next one the second without the first. The later check of
        // --cafile in ParseCliCommandLine relies on m_bVerifyClient being set here.
        if (opt.m_bVerifyClient && (!tlsServer || opt.m_strCaFile.isEmpty()))
            return QCoreApplication::translate("CliCommandLine", "--verify-client は tls-server のオプションで、--cafile FILE と一緒に指定します");
        if (tlsServer && !opt.m_strCaFile.isEmpty() && !opt.m_bVerifyClient)
            return QCoreApplication::translate("CliCommandLine", "tls-server の --cafile は --verify-client と一緒に指定してください");
        // The two sides differ when just one of the files is given. A client may go without a
        // certificate, but not with half of a pair.
        if (tlsClient && opt.m_strCert.isEmpty() != opt.m_strKey.isEmpty())
            return QCoreApplication::translate("CliCommandLine", "tls-client の --cert と --key は一緒に指定してください");

        opt.m_bReplyToSender = parser.isSet(replyToSender);
        if (opt.m_bReplyToSender && !udp)
            return QCoreApplication::translate("CliCommandLine", "--reply-to-sender は udp のオプションです");
        if (parser.isSet(multicastTtl)) {
            // The number is checked before the test for a group, so a bad value is reported first
            // even when the host is no group. 255 is the most that the one-byte TTL of a packet
            // can hold.
            int64_t ttl = 0;
            if (!parseCount(parser.value(multicastTtl), 0, 255, &ttl))
                return QCoreApplication::translate("CliCommandLine", "--multicast-ttl には 0 から 255 の数を指定してください ('%1' は指定できません)").arg(parser.value(multicastTtl));
            opt.m_nMulticastTtl = int(ttl);
        }
        // The option is a negative one, so looping back is on unless it is given, whatever the
        // command.
        opt.m_bMulticastLoop = !parser.isSet(noMulticastLoop);
        if ((parser.isSet(multicastTtl) || parser.isSet(noMulticastLoop)) && !group)
            return QCoreApplication::translate("CliCommandLine", "--multicast-ttl と --no-multicast-loop には udp の HOST としてマルチキャスト グループが必要です");

        // EncodeSendText goes by this flag, so texts can be encoded only after Read has run.
        opt.m_bUtf8 = parser.isSet(utf8);
        // --cp932 writes the received text as Shift-JIS; a UTF-8 text has none.
        if (opt.m_bUtf8 && opt.m_bCp932)
            return QCoreApplication::translate("CliCommandLine", "--utf8 と --cp932 は一緒に指定できません");
        return QString();
    }

    // The udp branch of ParseCliCommandLine looks up replyToSender itself, before Read has run.
    QCommandLineOption bind, sourcePort, ipv4, ipv6, sni, tlsMin, tlsMax, alpn, verifyClient, replyToSender,
        multicastTtl, noMulticastLoop, utf8;
};

} // namespace

// The one choice of encoding for typed text, used for the --expect pattern as well, so that what
// is sent and what is looked for follow the same --utf8. ok turns false when the encoding lacks a
// character of the text.
QByteArray EncodeSendText(const CliOptions &options, const QString &text, bool *ok)
{
    return EncodeText(options.m_bUtf8 ? TextEncoding::Utf8 : TextEncoding::Cp932, text, ok);
}

// Looks through the raw arguments without a parser, so a caller can choose the translation before
// ParseCliCommandLine builds its messages. The last --lang wins: "--lang ja --lang=en" gives en.
// The value is not checked here, and is empty when there is none.
QString CliLanguageOverride(const QStringList &arguments)
{
    QString value;
    // Starts at 1 because the first argument is the program.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QStringLiteral("--"))
            break;
        // Stepping i takes the value along, so it is not looked at as an option itself. A --lang
        // at the very end has no value and is passed over; the parser reports it later.
        if (a == QStringLiteral("--lang") && i + 1 < arguments.size())
            value = arguments.at(++i);
        else if (a.startsWith(QStringLiteral("--lang=")))
            value = a.mid(7);
    }
    return value;
}

CliCommandLine ParseCliCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // The texts of the options are the help's (cli/clihelp.cpp), in the interface language.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    // Registers the option and returns a copy of it. The copy serves for look-ups later, since the
    // parser finds an option by its names.
    auto valueOption = [&](QStringList names, const char *value) {
        QCommandLineOption o(names, QString(), QString::fromLatin1(value));
        parser.addOption(o);
        return o;
    };
    auto flagOption = [&](QStringList names) {
        QCommandLineOption o(names);
        parser.addOption(o);
        return o;
    };
    const auto mode = valueOption({QStringLiteral("m"), QStringLiteral("mode")}, "hex|chr|txt|raw|json");
    const auto cp932 = flagOption({QStringLiteral("cp932")});
    const auto stamps = flagOption({QStringLiteral("t"), QStringLiteral("timestamps")});
    const auto showSent = flagOption({QStringLiteral("x"), QStringLiteral("show-sent")});
    const auto send = valueOption({QStringLiteral("s"), QStringLiteral("send")}, "TEXT");
    const auto sendFile = valueOption({QStringLiteral("f"), QStringLiteral("send-file")}, "FILE");
    const auto crlf = flagOption({QStringLiteral("crlf")});
    const auto repeat = valueOption({QStringLiteral("repeat")}, "N");
    const auto interval = valueOption({QStringLiteral("interval")}, "MS");
    const auto echo = flagOption({QStringLiteral("e"), QStringLiteral("echo")});
    const auto checksum = valueOption({QStringLiteral("checksum")}, "NAME");
    const auto checksumOrder = valueOption({QStringLiteral("checksum-order")}, "little|big");
    const auto rules = valueOption({QStringLiteral("r"), QStringLiteral("rules")}, "FILE");
    const auto save = valueOption({QStringLiteral("o"), QStringLiteral("save")}, "FILE");
    const auto pcap = valueOption({QStringLiteral("pcap")}, "FILE");
    const auto count = valueOption({QStringLiteral("c"), QStringLiteral("count")}, "N");
    const auto bytes = valueOption({QStringLiteral("b"), QStringLiteral("bytes")}, "N");
    const auto timeout = valueOption({QStringLiteral("w"), QStringLiteral("timeout")}, "SECONDS");
    const auto quiet = flagOption({QStringLiteral("q"), QStringLiteral("quiet")});
    const auto lang = valueOption({QStringLiteral("lang")}, "ja|en");

    const auto cert = valueOption({QStringLiteral("cert")}, "FILE");
    const auto key = valueOption({QStringLiteral("key")}, "FILE");
    const auto cafile = valueOption({QStringLiteral("cafile")}, "FILE");
    const auto insecure = flagOption({QStringLiteral("insecure")});
    const auto multicastIf = valueOption({QStringLiteral("multicast-if")}, "NAME");
    // Registers its options in its constructor, as CCliCheckOptions does below, so both have to
    // stand before the first parse.
    const ConnectionOptions connection(parser);
    const auto workspace = valueOption({QStringLiteral("workspace")}, "FILE");
    const auto runScripts = flagOption({QStringLiteral("run-scripts")});
    const CCliCheckOptions checks(parser);
    const CliRelayParserOptions relayOptions;
    relayOptions.AddTo(parser);
    // After "script FILE" everything is the script's, options included.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // parse() reports a mistake through its result, where process() would print it and exit. In
    // this first pass whatever follows the first positional argument is positional too, so "script
    // FILE --count 5" leaves --count 5 to the script, while options before the word script are
    // still read as options.
    bool parsed = parser.parse(arguments);
    if (!parsed || parser.positionalArguments().value(0) != QStringLiteral("script")) {
        // Any other command is parsed again with options allowed after it: in "tcp-server 9000 -e"
        // the first pass took -e for an argument, and this one reads it as the echo option. A
        // failed first pass comes here as well, so the error reported is that of the usual
        // reading.
        parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
        parsed = parser.parse(arguments);
    }
    if (!parsed)
        return failure(parser.errorText());

    CliCommandLine c;
    // An alias into c: what is written through opt goes out with c.
    CliOptions &opt = c.m_options;
    // Checked before --help, so a language that does not exist is an error even when only the help
    // is asked for.
    if (parser.isSet(lang)) {
        opt.m_strLang = parser.value(lang);
        if (opt.m_strLang != QStringLiteral("ja") && opt.m_strLang != QStringLiteral("en"))
            return failure(QCoreApplication::translate("CliCommandLine", "--lang には ja か en を指定してください ('%1' は指定できません)").arg(opt.m_strLang));
    }
    // Answered before the command is looked at, so "--help" works alone or beside an incomplete
    // command. An unknown option has already failed above, and --help wins over --version.
    if (parser.isSet(help)) {
        c.m_nOutcome = CliCommandLine::Print;
        c.m_strOutput = CliHelpText();
        return c;
    }
    if (parser.isSet(version)) {
        c.m_nOutcome = CliCommandLine::Print;
        c.m_strOutput = programName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
        return c;
    }

    if (parser.isSet(mode)) {
        // The names match exactly, in lower case. txt2 is in the map so that it gets an answer of
        // its own and not the one for an unknown name.
        static const std::map<QString, int> modes = {
            {QStringLiteral("hex"), CliHex}, {QStringLiteral("chr"), CliChr}, {QStringLiteral("txt"), CliTxt},
            {QStringLiteral("txt2"), CliTxt2}, {QStringLiteral("raw"), CliRaw}, {QStringLiteral("json"), CliJson},
        };
        const auto it = modes.find(parser.value(mode));
        if (it == modes.end())
            return failure(QCoreApplication::translate("CliCommandLine", "--mode には hex, chr, txt, raw, json のどれかを指定してください ('%1' は指定できません)").arg(parser.value(mode)));
        // The receive pane's fourth mode keeps its place but has no text to write.
        if (it->second == CliTxt2)
            return refusal(QCoreApplication::translate("CliCommandLine", "--mode txt2 は使えません: 受信ペインの TXT2 表示には書き出すテキストがありません"));
        opt.m_nMode = it->second;
    }
    opt.m_bCp932 = parser.isSet(cp932);
    opt.m_bTimestamps = parser.isSet(stamps);
    opt.m_bShowSent = parser.isSet(showSent);
    opt.m_bQuiet = parser.isSet(quiet);
    opt.m_bCrlf = parser.isSet(crlf);
    opt.m_bEcho = parser.isSet(echo);
    // value() is empty both for an option not given and for one given as "". isSet() tells them
    // apart, so an empty file name is refused instead of counting as no option. --multicast-if,
    // --save and --pcap below follow the same pattern.
    opt.m_strRules = parser.value(rules);
    if (parser.isSet(rules) && opt.m_strRules.isEmpty())
        return failure(QCoreApplication::translate("CliCommandLine", "--rules にはファイル名を指定してください"));
    if (parser.isSet(checksum)) {
        // A named variable, because the string_view on the next line points into its bytes and
        // would dangle with a temporary.
        const QByteArray name = parser.value(checksum).toLatin1();
        const auto kind = ChecksumFromName(std::string_view(name.constData(), size_t(name.size())));
        // A name that stands for no checksum is refused like an unknown one: to have none, the
        // option is left out.
        if (!kind || *kind == ChecksumKind::None)
            return failure(QCoreApplication::translate("CliCommandLine", "--checksum には sum8, xor8, crc16-modbus, crc16-ccitt-false, crc16-xmodem, crc32 のどれかを指定してください ('%1' は指定できません)")
                               .arg(parser.value(checksum)));
        opt.m_nChecksum = *kind;
    }
    if (parser.isSet(checksumOrder)) {
        const QByteArray name = parser.value(checksumOrder).toLatin1();
        const auto order = ByteOrderFromName(std::string_view(name.constData(), size_t(name.size())));
        // An unknown order is reported before a missing --checksum. Without the option,
        // m_nChecksumOrder keeps its initial value.
        if (!order)
            return failure(QCoreApplication::translate("CliCommandLine", "--checksum-order には little か big を指定してください ('%1' は指定できません)")
                               .arg(parser.value(checksumOrder)));
        if (!parser.isSet(checksum))
            return failure(QCoreApplication::translate("CliCommandLine", "--checksum-order は --checksum と一緒に指定してください"));
        opt.m_nChecksumOrder = *order;
    }
    // These three are not tested for "" as the names around them are: the checks below treat an
    // empty one as not given.
    opt.m_strCert = parser.value(cert);
    opt.m_strKey = parser.value(key);
    opt.m_strCaFile = parser.value(cafile);
    opt.m_bInsecure = parser.isSet(insecure);
    opt.m_strMulticastIf = parser.value(multicastIf);
    if (parser.isSet(multicastIf) && opt.m_strMulticastIf.isEmpty())
        return failure(QCoreApplication::translate("CliCommandLine", "--multicast-if にはインターフェース名を指定してください"));
    opt.m_strSave = parser.value(save);
    if (parser.isSet(save) && opt.m_strSave.isEmpty())
        return failure(QCoreApplication::translate("CliCommandLine", "--save にはファイル名を指定してください"));
    opt.m_strPcap = parser.value(pcap);
    if (parser.isSet(pcap) && opt.m_strPcap.isEmpty())
        return failure(QCoreApplication::translate("CliCommandLine", "--pcap にはファイル名を指定してください"));

    // -s and -f in the order they were given.
    const QStringList texts = parser.values(send);
    // The parser keeps the values of each option in a list of its own, which loses the order
    // between -s and -f. optionNames() lists every occurrence in the order typed, so each name
    // takes the next value of its list. "-s A -f x -s B" gives the names s, f, s and the parts A,
    // x, B; the flag in a part is true for a file.
    const QStringList files = parser.values(sendFile);
    qsizetype nextText = 0, nextFile = 0;
    for (const QString &name : parser.optionNames()) {
        if (send.names().contains(name) && nextText < texts.size())
            opt.m_sendParts.push_back({false, texts.at(nextText++)});
        else if (sendFile.names().contains(name) && nextFile < files.size())
            opt.m_sendParts.push_back({true, files.at(nextFile++)});
    }

    // Holds a reference to the option, so it is meant to live only as long as the loop below.
    struct Limit {
        const QCommandLineOption &option;
        int64_t min;
        int64_t *out;
    };
    // Each out is written only when its option is given, so the other fields keep their initial
    // values. Only --interval may be 0.
    for (const Limit &l : {Limit{repeat, 1, &opt.m_nRepeat}, Limit{interval, 0, &opt.m_nIntervalMs},
                           Limit{count, 1, &opt.m_nCount}, Limit{bytes, 1, &opt.m_nBytes}}) {
        // The upper bound keeps the sum of any two such values within int64_t. names().last() is
        // the long name, "count" and not "c", for the message.
        if (parser.isSet(l.option) && !parseCount(parser.value(l.option), l.min, INT64_MAX / 2, l.out))
            return failure(QCoreApplication::translate("CliCommandLine", "--%1 には %2 以上の整数を指定してください ('%3' は指定できません)")
                               .arg(l.option.names().last())
                               .arg(l.min)
                               .arg(parser.value(l.option)));
    }
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double seconds = parser.value(timeout).toDouble(&ok);
        // Written as !(seconds > 0) so that "nan" is refused too, as every comparison with it is
        // false. The upper limit also stops "inf" and keeps the product with 1000 well inside
        // int64_t.
        if (!ok || !(seconds > 0) || seconds > 1e9)
            return failure(QCoreApplication::translate("CliCommandLine", "--timeout には 0 より大きい秒数を指定してください ('%1' は指定できません)")
                               .arg(parser.value(timeout)));
        // Fractions are allowed: 1.5 gives 1500 ms. 0.0004 would round to 0 and is raised to 1 ms,
        // so a time-out that was asked for does not vanish.
        opt.m_nTimeoutMs = std::max<int64_t>(1, std::llround(seconds * 1000));
    }
    // Echoes and rules do not count as something to send here, nor for --checksum below. As the
    // script command and --workspace both refuse -s and -f, these three options cannot be used
    // with either of them.
    if ((parser.isSet(repeat) || parser.isSet(interval)) && opt.m_sendParts.empty())
        return failure(QCoreApplication::translate("CliCommandLine", "--repeat と --interval には送信するもの (-s か -f) が必要です"));
    if (parser.isSet(checksum) && opt.m_sendParts.empty())
        return failure(QCoreApplication::translate("CliCommandLine", "--checksum には送信するもの (-s か -f) が必要です"));

    // A workspace says what to open, and with which settings: it takes a command's place.
    if (parser.isSet(workspace)) {
        opt.m_strWorkspace = parser.value(workspace);
        opt.m_bRunScripts = parser.isSet(runScripts);
        if (opt.m_strWorkspace.isEmpty())
            return failure(QCoreApplication::translate("CliCommandLine", "--workspace にはファイル名を指定してください"));
        // With --workspace even a well-formed command is refused, as there would be two answers to
        // what to open.
        if (!parser.positionalArguments().isEmpty())
            return failure(QCoreApplication::translate("CliCommandLine", "--workspace はコマンドと一緒には指定できません"));
        // Only options that the workspace settles itself are refused. Those for output and for
        // ending the run, such as --mode, --save, --count and --timeout, are already in opt and
        // stay in force.
        if (!opt.m_sendParts.empty() || opt.m_bEcho || !opt.m_strCert.isEmpty() || !opt.m_strKey.isEmpty()
            || !opt.m_strCaFile.isEmpty() || opt.m_bInsecure || parser.isSet(multicastIf))
            return failure(QCoreApplication::translate("CliCommandLine", "送信、エコー、TLS とマルチキャストのオプションはワークスペースが決めます (--workspace と一緒には指定できません)"));
        opt.m_nCommand = CliOptions::WorkspaceCommand;
        return c;
    }
    // Reached only without --workspace, which has returned above, so being set is enough to refuse
    // it.
    if (parser.isSet(runScripts))
        return failure(QCoreApplication::translate("CliCommandLine", "--run-scripts は --workspace と一緒に指定してください"));

    // For a script this list also holds the option-like words after FILE, kept as plain text by
    // the first pass.
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return failure(QCoreApplication::translate("CliCommandLine", "コマンドがありません"));
    const QString command = args.first();
    // The command's own arguments. Each branch has to be sure of their number before it uses at(),
    // which must not be called past the end.
    const QStringList rest = args.mid(1);
    auto badPort = [](const QString &text) {
        return failure(QCoreApplication::translate("CliCommandLine", "ポートは 0 から 65535 の数です ('%1' は指定できません)").arg(text));
    };
    if (command == QStringLiteral("tcp-server")) {
        opt.m_nCommand = CliOptions::TcpServerCommand;
        if (rest.size() != 1)
            return failure(QCoreApplication::translate("CliCommandLine", "tcp-server には PORT を 1 つ指定してください"));
        if (!parsePort(rest.at(0), &opt.m_nLocalPort))
            return badPort(rest.at(0));
    } else if (command == QStringLiteral("tls-server")) {
        opt.m_nCommand = CliOptions::TlsServerCommand;
        if (rest.size() != 1)
            return failure(QCoreApplication::translate("CliCommandLine", "tls-server には PORT を 1 つ指定してください"));
        if (!parsePort(rest.at(0), &opt.m_nLocalPort))
            return badPort(rest.at(0));
        // The window's self-signed pair lives in its configuration folder; a script
        // names its own files.
        if (opt.m_strCert.isEmpty() || opt.m_strKey.isEmpty())
            return failure(QCoreApplication::translate("CliCommandLine", "tls-server には --cert FILE と --key FILE を指定してください"));
    } else if (command == QStringLiteral("tcp-client") || command == QStringLiteral("tls-client")) {
        // Both clients take the same arguments; tls only picks the command. Options that fit just
        // one of them, such as --sni, are sorted out in connection.Read.
        const bool tls = command == QStringLiteral("tls-client");
        opt.m_nCommand = tls ? CliOptions::TlsClientCommand : CliOptions::TcpClientCommand;
        if (rest.size() != 2)
            return failure(QCoreApplication::translate("CliCommandLine", "%1 には HOST と PORT を指定してください").arg(command));
        opt.m_strHost = rest.at(0);
        opt.m_bHasHost = true;
        if (opt.m_strHost.isEmpty())
            return failure(QCoreApplication::translate("CliCommandLine", "ホストが空です"));
        if (!parsePort(rest.at(1), &opt.m_nHostPort))
            return badPort(rest.at(1));
    } else if (command == QStringLiteral("udp")) {
        opt.m_nCommand = CliOptions::UdpCommand;
        // Two arguments are refused: a HOST without its PORT gives no destination.
        if (rest.size() != 1 && rest.size() != 3)
            return failure(QCoreApplication::translate("CliCommandLine", "udp には LOCAL_PORT か、LOCAL_PORT HOST PORT を指定してください"));
        if (!parsePort(rest.at(0), &opt.m_nLocalPort))
            return badPort(rest.at(0));
        // LOCAL_PORT alone is enough to receive, but sending, echoing or answering needs a
        // destination, either HOST PORT or --reply-to-sender. The parser is asked for the latter
        // because opt.m_bReplyToSender is filled only later, by connection.Read.
        if (rest.size() == 3) {
            opt.m_strHost = rest.at(1);
            opt.m_bHasHost = true;
            if (opt.m_strHost.isEmpty())
                return failure(QCoreApplication::translate("CliCommandLine", "ホストが空です"));
            if (!parsePort(rest.at(2), &opt.m_nHostPort))
                return badPort(rest.at(2));
        } else if (!parser.isSet(connection.replyToSender)
                   && (!opt.m_sendParts.empty() || opt.m_bEcho || !opt.m_strRules.isEmpty())) {
            // Echoes and replies of a datagram entry go to its configured host.
            return failure(QCoreApplication::translate("CliCommandLine", "送信、エコー、自動応答には udp の HOST PORT が必要です"));
        }
    } else if (command == QStringLiteral("script")) {
        opt.m_nCommand = CliOptions::ScriptCommand;
        // An empty FILE counts as missing. The size is tested first, so at(0) is not reached on an
        // empty list.
        if (rest.isEmpty() || rest.at(0).isEmpty())
            return failure(QCoreApplication::translate("CliCommandLine", "script には FILE を指定してください"));
        opt.m_strScript = rest.at(0);
        // All that follows FILE, unchecked and in order: "script FILE --count 5" passes on
        // "--count" and "5".
        opt.m_scriptArgs = rest.mid(1);
        // A script sends, echoes and answers by itself.
        if (!opt.m_sendParts.empty() || opt.m_bEcho || !opt.m_strRules.isEmpty())
            return failure(QCoreApplication::translate("CliCommandLine", "script には -s、-f、--echo、--rules は使えません"));
    } else if (command == QStringLiteral("relay")) {
        opt.m_nCommand = CliOptions::RelayCommand;
        // Has to return an error unless rest holds LOCAL_PORT, HOST and PORT: the lines below use
        // at(0) to at(2) without a count of their own. It also fills opt.m_relay, which the
        // --tls-in check and the TLS checks further down read.
        const QString error = ParseRelayCommand(parser, relayOptions, rest, opt.m_relay);
        if (!error.isEmpty())
            return failure(error);
        if (!parsePort(rest.at(0), &opt.m_nLocalPort))
            return badPort(rest.at(0));
        opt.m_strHost = rest.at(1);
        opt.m_bHasHost = true;
        if (opt.m_strHost.isEmpty())
            return failure(QCoreApplication::translate("CliCommandLine", "ホストが空です"));
        if (!parsePort(rest.at(2), &opt.m_nHostPort))
            return badPort(rest.at(2));
        // The pairs pass on what they read; an answer of the relay's own has no side to go.
        if (opt.m_bEcho)
            return failure(QCoreApplication::translate("CliCommandLine", "relay にはエコーがありません"));
        // With --tls-in the relay is a TLS server towards its clients and needs the same pair of
        // files as tls-server.
        if (opt.m_relay.m_bTlsIn && (opt.m_strCert.isEmpty() || opt.m_strKey.isEmpty()))
            return failure(QCoreApplication::translate("CliCommandLine", "--tls-in には --cert FILE と --key FILE を指定してください"));
    } else {
        return failure(QCoreApplication::translate("CliCommandLine", "不明なコマンド '%1'").arg(command));
    }
    // Comes after the branches because it needs m_nCommand, and an unknown command has been
    // reported by then.
    if (relayOptions.AnySet(parser) && opt.m_nCommand != CliOptions::RelayCommand)
        return failure(QCoreApplication::translate("CliCommandLine", "--udp, --tls-in, --tls-out, --delay, --throttle, --split, --cut-after は relay のオプションです"));
    // Runs after the branches have set command and host, and before the checks of --cafile and
    // --cert below, because it sets m_bVerifyClient and words the cases of tls-server and
    // tls-client more exactly.
    if (const QString error = connection.Read(parser, opt); !error.isEmpty())
        return failure(error);
    // A relay has a TLS side only where it was asked for: --tls-in makes it a server with --cert
    // and --key, --tls-out a client with --cafile and --insecure.
    const bool relayIn = opt.m_nCommand == CliOptions::RelayCommand && opt.m_relay.m_bTlsIn;
    const bool relayOut = opt.m_nCommand == CliOptions::RelayCommand && opt.m_relay.m_bTlsOut;
    // Each option where it means something, and nowhere else.
    const bool tls = opt.m_nCommand == CliOptions::TlsServerCommand || opt.m_nCommand == CliOptions::TlsClientCommand;
    // Passes for either TLS command and for a relay with --tls-in. One file alone is enough to
    // fail elsewhere, as in "tcp-server 9000 --cert FILE".
    if ((!opt.m_strCert.isEmpty() || !opt.m_strKey.isEmpty()) && !tls && !relayIn)
        return failure(QCoreApplication::translate("CliCommandLine", "--cert と --key は tls-server と tls-client のオプションです"));
    // With --verify-client the --cafile belongs to tls-server, as Read has made sure, and passes.
    // --insecure has no such exception: only tls-client and a relay with --tls-out may have it.
    if (((!opt.m_strCaFile.isEmpty() && !opt.m_bVerifyClient) || opt.m_bInsecure)
        && opt.m_nCommand != CliOptions::TlsClientCommand && !relayOut)
        return failure(QCoreApplication::translate("CliCommandLine", "--cafile と --insecure は tls-client のオプションです"));
    // The interface matters only for joining a group, so the same three conditions hold as for
    // group in ConnectionOptions::Read.
    if (parser.isSet(multicastIf)) {
        const QByteArray host = opt.m_strHost.toLatin1();
        if (opt.m_nCommand != CliOptions::UdpCommand || !opt.m_bHasHost || !IsMulticastAddress(host.toStdString()))
            return failure(QCoreApplication::translate("CliCommandLine", "--multicast-if には udp の HOST としてマルチキャスト グループが必要です"));
    }
    // Comes last, when the command and all other options are settled. Its error line gets the
    // usage added like the others.
    if (QString why; !checks.Apply(parser, opt, &why))
        return failure(why);
    // Nothing on this path assigns m_nOutcome, so its initial value marks a command line that is
    // to be run, as it does for a workspace above.
    return c;
}
