#include "cli/clirelayoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

void CliRelayParserOptions::AddTo(QCommandLineParser &parser) const
{
    for (const QCommandLineOption *o :
         {&udp, &tlsIn, &tlsOut, &delay, &throttle, &split, &cutAfter, &cutReset, &udpIdle})
        parser.addOption(*o);
}

bool CliRelayParserOptions::AnySet(const QCommandLineParser &parser) const
{
    for (const QCommandLineOption *o :
         {&udp, &tlsIn, &tlsOut, &delay, &throttle, &split, &cutAfter, &cutReset, &udpIdle})
        if (parser.isSet(*o))
            return true;
    return false;
}

namespace {

// "N", "N:client" or "N:server" into the disturbances of one or both directions.
bool ApplyDisturbance(const QString &text, int64_t RelayDisturbance::*field, RelaySettings &settings)
{
    const QString number = text.section(u':', 0, 0);
    const QString side = text.section(u':', 1);
    bool ok = false;
    const qlonglong value = number.toLongLong(&ok);
    if (!ok || value < 1 || value > (qlonglong(1) << 40))
        return false;
    if (!side.isEmpty() && side != QStringLiteral("client") && side != QStringLiteral("server"))
        return false;
    if (side.isEmpty() || side == QStringLiteral("client"))
        settings.disturb[RelayClient].*field = value;
    if (side.isEmpty() || side == QStringLiteral("server"))
        settings.disturb[RelayServer].*field = value;
    return true;
}

} // namespace

QString ParseRelayCommand(const QCommandLineParser &parser, const CliRelayParserOptions &options,
                          const QStringList &arguments, CliRelayOptions &out)
{
    if (arguments.size() != 3)
        return QCoreApplication::translate("CliCommandLine", "relay には LOCAL_PORT HOST PORT を指定してください");
    out.m_bUdp = parser.isSet(options.udp);
    out.m_bTlsIn = parser.isSet(options.tlsIn);
    out.m_bTlsOut = parser.isSet(options.tlsOut);
    if (out.m_bUdp && (out.m_bTlsIn || out.m_bTlsOut))
        return QCoreApplication::translate("CliCommandLine", "--udp と --tls-in, --tls-out は一緒に指定できません");
    struct Field {
        const QCommandLineOption &option;
        int64_t RelayDisturbance::*field;
    };
    for (const Field &f :
         {Field{options.delay, &RelayDisturbance::delayMs}, Field{options.throttle, &RelayDisturbance::throttleBps},
          Field{options.split, &RelayDisturbance::splitBytes}, Field{options.cutAfter, &RelayDisturbance::cutAfter}}) {
        for (const QString &value : parser.values(f.option))
            if (!ApplyDisturbance(value, f.field, out.m_settings))
                return QCoreApplication::translate("CliCommandLine",
                                                   "--%1 には 1 以上の整数と、必要なら :client か :server "
                                                   "を指定してください ('%2' は指定できません)")
                    .arg(f.option.names().first(), value);
    }
    // A datagram cut in pieces is other datagrams: not a disturbance of the same traffic.
    if (out.m_bUdp && parser.isSet(options.split))
        return QCoreApplication::translate("CliCommandLine",
                                           "--split は --udp と一緒に指定できません (データグラムは分割しません)");
    if (parser.isSet(options.cutReset)) {
        if (!parser.isSet(options.cutAfter))
            return QCoreApplication::translate("CliCommandLine", "--cut-reset は --cut-after と一緒に指定してください");
        out.m_settings.disturb[RelayClient].cutReset = out.m_settings.disturb[RelayServer].cutReset = true;
    }
    if (parser.isSet(options.udpIdle)) {
        bool ok = false;
        const double seconds = parser.value(options.udpIdle).toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 1e6 || !out.m_bUdp)
            return QCoreApplication::translate(
                       "CliCommandLine",
                       "--udp-idle には --udp と 0 より大きい秒数を指定してください ('%1' は指定できません)")
                .arg(parser.value(options.udpIdle));
        out.m_settings.udpIdleMs = std::max<int64_t>(1, int64_t(seconds * 1000));
    }
    return QString();
}
