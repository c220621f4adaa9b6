#pragma once
// A workspace (*.lumox): a bench set-up in one file, which the window and lumox-cli read
// into entries, automatic-reply rules, saved frames and scripts to start.
//   {"version": 1, "entries": [ {entry}, ... ], "tls": {...}, "multicast": {...},
//    "rules": {rules file}, "frames": {frames file}, "scripts": [ {script}, ... ]}
// The rules and the frames are held as their own files are, versions and all. See
// README.md, "Workspaces", for the fields.
#include "sockets/autoreplyrule.h"
#include "sockets/commsocket.h"
#include "sockets/savedframes.h"
#include "sockets/socketoptions.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class CSocketTable;

constexpr int kWorkspaceFileVersion = 1;

// One entry to open, as Create opens it.
struct CWorkspaceEntry {
    SocketKind kind = TcpClient;
    uint32_t localPort = 0;
    uint32_t hostPort = 0;
    std::string hostIp;     // an address
    std::string hostPc;     // the name shown beside it
    std::string serverName; // a TLS client's server as typed
    bool echo = false;
    CCommSocket::ReconnectSettings reconnect;
    std::string sendText; // the send text's bytes (CP932)
    bool operator==(const CWorkspaceEntry &) const = default;
};

// A script to start, never by itself: the user (or --run-scripts) says so.
struct CWorkspaceScript {
    QString path;
    QStringList arguments;
    bool operator==(const CWorkspaceScript &) const = default;
};

struct CWorkspace {
    std::vector<CWorkspaceEntry> entries;
    SocketOptions options;
    std::vector<CAutoReplyRule> rules;
    std::vector<CSavedFrame> frames;
    std::vector<CWorkspaceScript> scripts;
};

// The entries a workspace keeps of a table: every one but accepted connections and ping
// sockets, which the window makes by other ways.
bool IsWorkspaceKind(int32_t kind);
CWorkspaceEntry WorkspaceEntryOf(const CCommSocket &entry);

// false: not a regular file, unreadable or not a valid workspace; error names the file and
// the reason. A missing file is an error too: the user named it.
bool ReadWorkspaceFile(const QString &path, CWorkspace &workspace, QString *error);
bool ParseWorkspace(const QByteArray &bytes, const QString &name, CWorkspace &workspace, QString *error);
QByteArray FormatWorkspace(const CWorkspace &workspace);
bool WriteWorkspaceFile(const QString &path, const CWorkspace &workspace, QString *error);

// Opens the workspace's entries in the table with their echo, reconnect and send text;
// failures gets one line per entry that did not open (the table's Problem says why).
// Returns the workspace's entries in their order, null for those that did not open.
std::vector<CCommSocket *> OpenWorkspaceEntries(CSocketTable &table, const CWorkspace &workspace,
                                                QStringList *failures);
