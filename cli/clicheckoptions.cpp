#include "cli/clicheckoptions.h"

#include "sockets/expectsearch.h"

#include <QCoreApplication>

#include <cmath>

namespace {

QCommandLineOption valueOption(QStringList names, const char *value)
{
    return QCommandLineOption(names, QString(), QString::fromLatin1(value));
}

// Seconds as a time-out takes them: more than 0, in milliseconds, at least 1.
bool parseSeconds(const QString &text, int64_t *ms)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > 1e9)
        return false;
    *ms = std::max<int64_t>(1, std::llround(seconds * 1000));
    return true;
}

} // namespace

CCliCheckOptions::CCliCheckOptions(QCommandLineParser &parser)
    : m_expect(valueOption({QStringLiteral("expect")}, "TEXT")),
      m_expectRe(valueOption({QStringLiteral("expect-re")}, "REGEX")),
      m_expectHex(valueOption({QStringLiteral("expect-hex")}, "HEX")),
      m_stdin(QStringList{QStringLiteral("stdin")}),
      m_verbose(QStringList{QStringLiteral("v"), QStringLiteral("verbose")}),
      m_idle(valueOption({QStringLiteral("i"), QStringLiteral("idle-timeout")}, "SECONDS")),
      m_connect(valueOption({QStringLiteral("connect-timeout")}, "SECONDS"))
{
    for (const QCommandLineOption *o :
         {&m_expect, &m_expectRe, &m_expectHex, &m_stdin, &m_verbose, &m_idle, &m_connect})
        parser.addOption(*o);
}

bool CCliCheckOptions::Apply(const QCommandLineParser &parser, CliOptions &opt, QString *error) const
{
    int expects = 0;
    for (const auto &[option, kind] :
         {std::pair{&m_expect, CExpectSearch::Kind::Text}, std::pair{&m_expectRe, CExpectSearch::Kind::Regex},
          std::pair{&m_expectHex, CExpectSearch::Kind::Hex}}) {
        const QStringList values = parser.values(*option);
        expects += int(values.size());
        if (values.isEmpty())
            continue;
        opt.m_nExpectKind = int(kind);
        opt.m_strExpect = values.last();
        if (opt.m_strExpect.isEmpty()) {
            *error = QCoreApplication::translate("CliCommandLine", "--%1 にはパターンを指定してください")
                         .arg(option->names().last());
            return false;
        }
    }
    if (expects > 1) {
        *error = QCoreApplication::translate(
            "CliCommandLine", "--expect, --expect-re, --expect-hex はどれか 1 つを 1 回だけ指定してください");
        return false;
    }
    opt.m_bStdin = parser.isSet(m_stdin);
    opt.m_bVerbose = parser.isSet(m_verbose);
    for (const auto &[option, out] :
         {std::pair{&m_idle, &opt.m_nIdleTimeoutMs}, std::pair{&m_connect, &opt.m_nConnectTimeoutMs}}) {
        if (parser.isSet(*option) && !parseSeconds(parser.value(*option), out)) {
            *error = QCoreApplication::translate("CliCommandLine",
                                                 "--%1 には 0 より大きい秒数を指定してください ('%2' は指定できません)")
                         .arg(option->names().last(), parser.value(*option));
            return false;
        }
    }
    const bool client =
        opt.m_nCommand == CliOptions::TcpClientCommand || opt.m_nCommand == CliOptions::TlsClientCommand;
    if (opt.m_nConnectTimeoutMs > 0 && !client) {
        *error = QCoreApplication::translate("CliCommandLine",
                                             "--connect-timeout は tcp-client と tls-client のオプションです");
        return false;
    }
    if (opt.m_bStdin && opt.m_nCommand == CliOptions::UdpCommand && !opt.m_bHasHost) {
        *error = QCoreApplication::translate("CliCommandLine", "--stdin には udp の HOST PORT が必要です");
        return false;
    }
    return true;
}
