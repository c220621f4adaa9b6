#pragma once
// The command line of lumox-cli: [options] tcp-server PORT | tcp-client HOST PORT |
// tls-server PORT | tls-client HOST PORT | udp LOCAL_PORT [HOST PORT] |
// relay LOCAL_PORT HOST PORT.
#include "cli/clirelayoptions.h"
#include "codecs/checksum.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// What stdout gets of received bytes: a display mode's text, or the bytes as they are.
// Json: one JSON object a line per record, its bytes in hex.
enum CliMode : int { CliHex = 0, CliChr = 1, CliTxt = 2, CliTxt2 = 3, CliRaw = 4, CliJson = 5 };

enum CliExit : int {
    CliExitOk = 0,
    CliExitNetwork = 1,
    CliExitUsage = 2,
    CliExitTimeout = 3,
    CliExitUnsent = 4,
};

struct CliSendPart {
    bool m_bFile = false; // true: m_strValue names a file sent as it is
    QString m_strValue;   // escape text, or the file name
};

struct CliOptions {
    enum Command { TcpServerCommand, TcpClientCommand, UdpCommand, TlsServerCommand, TlsClientCommand, RelayCommand };
    Command m_nCommand = TcpServerCommand;
    QString m_strHost;        // tcp-client, and udp with a destination
    uint32_t m_nLocalPort = 0; // tcp-server, udp
    uint32_t m_nHostPort = 0;  // tcp-client, udp with a destination
    bool m_bHasHost = false;

    int m_nMode = CliTxt;
    bool m_bCp932 = false;
    bool m_bTimestamps = false;
    bool m_bShowSent = false; // sent records in the output too
    bool m_bQuiet = false;
    std::vector<CliSendPart> m_sendParts; // in command-line order, sent as one
    bool m_bCrlf = false;
    int64_t m_nRepeat = 1;        // sends in all, to each target
    int64_t m_nIntervalMs = 1000; // from one send's start to the next
    bool m_bEcho = false;
    QString m_strCert, m_strKey; // tls-server
    QString m_strCaFile;         // tls-client
    bool m_bInsecure = false;    // tls-client: any server certificate
    QString m_strMulticastIf;    // udp with a group as HOST
    QString m_strRules; // the automatic-reply rules file, or empty
    ChecksumKind m_nChecksum = ChecksumKind::None;
    ByteOrder m_nChecksumOrder = ByteOrder::Customary;
    QString m_strSave;
    QString m_strPcap; // the capture file, or empty
    int64_t m_nCount = 0; // records; 0: no limit
    int64_t m_nBytes = 0; // bytes; 0: no limit
    int64_t m_nTimeoutMs = 0;
    QString m_strLang;
    CliRelayOptions m_relay; // relay
};

struct CliCommandLine {
    enum Outcome { Run, Print, Fail };
    Outcome m_nOutcome = Run;
    CliOptions m_options;
    // Print: help or version for stdout. Fail: one error line and the usage, for stderr.
    QString m_strOutput;
    int m_nExitCode = CliExitOk;
};

// arguments: the program name first.
CliCommandLine ParseCliCommandLine(const QStringList &arguments);
// The value of --lang, looked for before the rest is parsed: the help and the errors of
// the command line are in that language.
QString CliLanguageOverride(const QStringList &arguments);
