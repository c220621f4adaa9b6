#pragma once
// The relay command of lumox-cli: relay LOCAL_PORT HOST PORT, with --udp, --tls-in,
// --tls-out and the disturbances (--delay, --throttle, --split, --cut-after, each for
// both directions or, with :client or :server, for what that side sends).
#include "sockets/relaydisturb.h"

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

class QCommandLineParser;

struct CliRelayOptions {
    bool m_bUdp = false;
    bool m_bTlsIn = false;
    bool m_bTlsOut = false;
    RelaySettings m_settings;
};

struct CliRelayParserOptions {
    QCommandLineOption udp{QStringLiteral("udp")};
    QCommandLineOption tlsIn{QStringLiteral("tls-in")};
    QCommandLineOption tlsOut{QStringLiteral("tls-out")};
    QCommandLineOption delay{QStringLiteral("delay"), QString(), QStringLiteral("MS[:client|:server]")};
    QCommandLineOption throttle{QStringLiteral("throttle"), QString(), QStringLiteral("BYTES_PER_S[:client|:server]")};
    QCommandLineOption split{QStringLiteral("split"), QString(), QStringLiteral("N[:client|:server]")};
    QCommandLineOption cutAfter{QStringLiteral("cut-after"), QString(), QStringLiteral("N[:client|:server]")};
    QCommandLineOption cutReset{QStringLiteral("cut-reset")};
    QCommandLineOption udpIdle{QStringLiteral("udp-idle"), QString(), QStringLiteral("SECONDS")};

    void AddTo(QCommandLineParser &parser) const;
    // Whether any of them was given (they belong to relay alone).
    bool AnySet(const QCommandLineParser &parser) const;
};

// relay's arguments and options into out; an error line, or empty.
QString ParseRelayCommand(const QCommandLineParser &parser, const CliRelayParserOptions &options,
                          const QStringList &arguments, CliRelayOptions &out);
