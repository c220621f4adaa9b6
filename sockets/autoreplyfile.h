#pragma once
// The rules file (AutoReply.json in the configuration folder; lumox-cli --rules reads the
// same format): {"version": 1, "rules": [ {rule}, ... ]}, one object per rule in order.
// A file whose rules use a relay direction or action is version 2, which readers of
// version 1 refuse rather than take those rules as plain answers; any other file stays
// version 1. See README.md, "Automatic replies", for the fields.
#include "sockets/autoreplyrule.h"
#include "sockets/commsocket.h"

#include <QString>

#include <vector>

constexpr int kAutoReplyFileVersion = 2; // the newest read and written

// The kinds a rule can be scoped to, by KindName in the file, in this order in the dialog.
inline constexpr int kReplyScopeKinds[] = {TcpServer, TcpClient, UdpSocket, Broadcast, TcpAccept,
                                           PingSocket, TlsServer, TlsClient, TlsAccept, TcpRelay,
                                           TlsRelay, UdpRelay, RelayPair};

// A missing file is no rules. false: the file could not be read, is not a regular file
// (a FIFO is refused unopened) or is not a valid rules file; error names the file, the
// line and the reason.
bool ReadAutoReplyFile(const QString &path, std::vector<CAutoReplyRule> &rules, QString *error);
// The same from the file's bytes; name is what the error calls the file.
bool ParseAutoReplyRules(const QByteArray &bytes, const QString &name, std::vector<CAutoReplyRule> &rules,
                         QString *error);
QByteArray FormatAutoReplyRules(const std::vector<CAutoReplyRule> &rules);
// Written whole or not at all.
bool WriteAutoReplyFile(const QString &path, const std::vector<CAutoReplyRule> &rules, QString *error);
