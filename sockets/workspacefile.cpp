#include "sockets/workspacefile.h"

#include "platform/cp932.h"
#include "platform/regularfile.h"
#include "sockets/autoreplyfile.h"
#include "sockets/problemline.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString Tr(const char *text) { return QCoreApplication::translate("CWorkspaceFile", text); }

QString FileError(const QString &path, const QString &why)
{
    return Tr(QT_TRANSLATE_NOOP("CWorkspaceFile", "ワークスペースが読めません　　\n\n %1\n %2")).arg(path, why);
}

QString Text(const std::string &cp932) { return DecodeCp932(cp932); }
std::string Bytes(const QString &text) { return EncodeCp932(text).toStdString(); }

std::optional<SocketKind> KindFromName(const QString &name)
{
    for (int k = TcpServer; k <= TlsAccept; ++k)
        if (name == QLatin1StringView(CCommSocket::KindName(k)) && IsWorkspaceKind(k))
            return SocketKind(k);
    return std::nullopt;
}

bool ValidPort(const QJsonValue &v)
{
    return v.isUndefined() || (v.isDouble() && v.toDouble() >= 0 && v.toDouble() <= 65535 && v.toDouble() == v.toInt());
}

} // namespace

bool IsWorkspaceKind(int32_t kind)
{
    return kind == TcpServer || kind == TcpClient || kind == UdpSocket || kind == Broadcast || kind == TlsServer
        || kind == TlsClient;
}

CWorkspaceEntry WorkspaceEntryOf(const CCommSocket &entry)
{
    CWorkspaceEntry e;
    e.kind = entry.GetKind();
    e.localPort = entry.GetKind() == TcpClient || entry.GetKind() == TlsClient ? 0 : entry.GetLocalPort();
    e.hostPort = entry.GetHostPort();
    e.hostIp = entry.GetHostIp();
    e.hostPc = entry.GetHostPc();
    e.serverName = entry.ServerName();
    e.echo = entry.m_bEcho;
    e.reconnect = entry.Reconnect();
    e.sendText = entry.SendText().Text();
    return e;
}

bool ParseWorkspace(const QByteArray &bytes, const QString &name, CWorkspace &workspace, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = FileError(name, why);
        return false;
    };
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return fail(parse.errorString());
    const QJsonObject top = doc.object();
    if (!doc.isObject() || !top.value("version"_L1).isDouble())
        return fail(Tr(QT_TRANSLATE_NOOP("CWorkspaceFile", "\"version\" がありません")));
    if (top.value("version"_L1).toInt() != kWorkspaceFileVersion)
        return fail(Tr(QT_TRANSLATE_NOOP("CWorkspaceFile", "この版 (%1) のワークスペースは読めません"))
                        .arg(top.value("version"_L1).toDouble()));
    CWorkspace w;
    for (const QJsonValue &v : top.value("entries"_L1).toArray()) {
        const QJsonObject o = v.toObject();
        const int index = int(w.entries.size()) + 1;
        const std::optional<SocketKind> kind = KindFromName(o.value("kind"_L1).toString());
        if (!kind)
            return fail(Tr(QT_TRANSLATE_NOOP("CWorkspaceFile", "%1 番目のソケットの種類 \"%2\" は開けません"))
                            .arg(index)
                            .arg(o.value("kind"_L1).toString()));
        if (!ValidPort(o.value("local_port"_L1)) || !ValidPort(o.value("host_port"_L1)))
            return fail(Tr(QT_TRANSLATE_NOOP("CWorkspaceFile", "%1 番目のソケットのポートが範囲外です")).arg(index));
        CWorkspaceEntry e;
        e.kind = *kind;
        e.localPort = uint32_t(o.value("local_port"_L1).toInt());
        e.hostPort = uint32_t(o.value("host_port"_L1).toInt());
        e.hostIp = Bytes(o.value("host"_L1).toString());
        e.hostPc = Bytes(o.value("host_name"_L1).toString());
        e.serverName = Bytes(o.value("server_name"_L1).toString());
        e.echo = o.value("echo"_L1).toBool();
        const QJsonObject r = o.value("reconnect"_L1).toObject();
        e.reconnect.on = r.value("on"_L1).toBool();
        e.reconnect.intervalSec =
            std::clamp(r.value("interval_s"_L1).toInt(1), 1, CCommSocket::kMaxReconnectIntervalSec);
        e.reconnect.maxRetries = std::max(0, r.value("max_retries"_L1).toInt(0));
        if (o.value("send_text_hex"_L1).isString())
            e.sendText = QByteArray::fromHex(o.value("send_text_hex"_L1).toString().toLatin1()).toStdString();
        else
            e.sendText = Bytes(o.value("send_text"_L1).toString());
        w.entries.push_back(std::move(e));
    }
    const QJsonObject tls = top.value("tls"_L1).toObject();
    w.options.tls.certFile = tls.value("cert"_L1).toString().toStdString();
    w.options.tls.keyFile = tls.value("key"_L1).toString().toStdString();
    w.options.tls.caFile = tls.value("ca"_L1).toString().toStdString();
    w.options.tls.insecure = tls.value("insecure"_L1).toBool();
    const QJsonObject multicast = top.value("multicast"_L1).toObject();
    w.options.multicast.interfaceName = multicast.value("interface"_L1).toString().toStdString();
    w.options.multicast.ttl = std::clamp(multicast.value("ttl"_L1).toInt(1), 0, 255);
    w.options.multicast.loop = multicast.value("loop"_L1).toBool(true);
    QString inner;
    if (top.contains("rules"_L1)
        && !ParseAutoReplyRules(QJsonDocument(top.value("rules"_L1).toObject()).toJson(), name, w.rules, &inner))
        return fail(inner);
    if (top.contains("frames"_L1)
        && !ParseSavedFrames(QJsonDocument(top.value("frames"_L1).toObject()).toJson(), name, w.frames, &inner))
        return fail(inner);
    for (const QJsonValue &v : top.value("scripts"_L1).toArray()) {
        const QJsonObject o = v.toObject();
        if (!o.value("path"_L1).isString() || o.value("path"_L1).toString().isEmpty())
            return fail(Tr(QT_TRANSLATE_NOOP("CWorkspaceFile", "%1 番目のスクリプトに \"path\" がありません"))
                            .arg(w.scripts.size() + 1));
        CWorkspaceScript s;
        s.path = o.value("path"_L1).toString();
        for (const QJsonValue &a : o.value("arguments"_L1).toArray())
            s.arguments << a.toString();
        w.scripts.push_back(std::move(s));
    }
    workspace = std::move(w);
    return true;
}

bool ReadWorkspaceFile(const QString &path, CWorkspace &workspace, QString *error)
{
    QByteArray bytes;
    switch (ReadRegularFile(path, bytes)) {
    case FileRead::Read:
        return ParseWorkspace(bytes, path, workspace, error);
    case FileRead::Missing:
        if (error)
            *error = FileError(path, Tr(QT_TRANSLATE_NOOP("CWorkspaceFile", "ファイルがありません")));
        return false;
    case FileRead::NotRegular:
        if (error)
            *error = FileError(path, Tr(QT_TRANSLATE_NOOP("CWorkspaceFile", "通常のファイルではありません")));
        return false;
    case FileRead::Failed:
        break;
    }
    if (error)
        *error = FileError(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

QByteArray FormatWorkspace(const CWorkspace &workspace)
{
    QJsonArray entries;
    for (const CWorkspaceEntry &e : workspace.entries) {
        QJsonObject o;
        o.insert("kind"_L1, QLatin1StringView(CCommSocket::KindName(e.kind)));
        o.insert("local_port"_L1, int(e.localPort));
        o.insert("host"_L1, Text(e.hostIp));
        o.insert("host_port"_L1, int(e.hostPort));
        o.insert("host_name"_L1, Text(e.hostPc));
        if (!e.serverName.empty())
            o.insert("server_name"_L1, Text(e.serverName));
        o.insert("echo"_L1, e.echo);
        if (CCommSocket::CanReconnect(e.kind))
            o.insert("reconnect"_L1,
                     QJsonObject{{"on"_L1, e.reconnect.on},
                                 {"interval_s"_L1, e.reconnect.intervalSec},
                                 {"max_retries"_L1, e.reconnect.maxRetries}});
        // Text that CP932 gives back byte for byte is kept readable; any other as hex.
        const QString text = Text(e.sendText);
        if (Bytes(text) == e.sendText)
            o.insert("send_text"_L1, text);
        else
            o.insert("send_text_hex"_L1, QString::fromLatin1(QByteArray::fromStdString(e.sendText).toHex()));
        entries.append(o);
    }
    QJsonObject top;
    top.insert("version"_L1, kWorkspaceFileVersion);
    top.insert("entries"_L1, entries);
    const TlsSettings &tls = workspace.options.tls;
    top.insert("tls"_L1,
               QJsonObject{{"cert"_L1, QString::fromStdString(tls.certFile)},
                           {"key"_L1, QString::fromStdString(tls.keyFile)},
                           {"ca"_L1, QString::fromStdString(tls.caFile)},
                           {"insecure"_L1, tls.insecure}});
    const MulticastSettings &m = workspace.options.multicast;
    top.insert(
        "multicast"_L1,
        QJsonObject{{"interface"_L1, QString::fromStdString(m.interfaceName)}, {"ttl"_L1, m.ttl}, {"loop"_L1, m.loop}});
    top.insert("rules"_L1, QJsonDocument::fromJson(FormatAutoReplyRules(workspace.rules)).object());
    top.insert("frames"_L1, QJsonDocument::fromJson(FormatSavedFrames(workspace.frames)).object());
    QJsonArray scripts;
    for (const CWorkspaceScript &s : workspace.scripts)
        scripts.append(QJsonObject{{"path"_L1, s.path}, {"arguments"_L1, QJsonArray::fromStringList(s.arguments)}});
    top.insert("scripts"_L1, scripts);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool WriteWorkspaceFile(const QString &path, const CWorkspace &workspace, QString *error)
{
    QSaveFile file(path);
    if (!IsNonRegularFile(path) && file.open(QIODevice::WriteOnly)) {
        file.write(FormatWorkspace(workspace));
        if (file.commit())
            return true;
    }
    if (error)
        *error =
            Tr(QT_TRANSLATE_NOOP("CWorkspaceFile", "ワークスペースに書き込めません　　\n\n %1\n %2"))
                .arg(path,
                     IsNonRegularFile(path) ? Tr(QT_TRANSLATE_NOOP("CWorkspaceFile", "通常のファイルではありません"))
                                            : file.errorString());
    return false;
}

std::vector<CCommSocket *> OpenWorkspaceEntries(CSocketTable &table, const CWorkspace &workspace, QStringList *failures)
{
    std::vector<CCommSocket *> opened;
    for (const CWorkspaceEntry &e : workspace.entries) {
        QString why;
        const QMetaObject::Connection told =
            QObject::connect(&table, &CSocketTable::Problem, &table, [&why](const QString &, const QString &line) {
                if (why.isEmpty())
                    why = line;
            });
        const bool listening = IsListeningKind(e.kind) || e.kind == Broadcast;
        // Made whole before the table lists it: whoever hears of it sees its send text.
        auto made = std::make_unique<CCommSocket>(table.Budget());
        made->m_bEcho = e.echo && !IsListeningKind(e.kind);
        if (CCommSocket::CanReconnect(e.kind))
            made->SetReconnect(e.reconnect);
        if (!e.sendText.empty())
            made->AdoptSendText(std::make_unique<CSendText>(e.sendText));
        CCommSocket *entry = table.CheckPortNo(e.localPort) && table.CheckPortNo(e.hostPort)
            ? table.Open(std::move(made), e.kind, e.localPort, e.hostPort, e.hostIp,
                         listening ? std::string("***") : e.hostPc, workspace.options, e.serverName)
            : nullptr;
        QObject::disconnect(told);
        opened.push_back(entry);
        // The table's line names the step, the port or peer and the reason.
        if (!entry && failures)
            *failures << (!why.isEmpty()
                              ? why
                              : u"%1 %2"_s.arg(QLatin1StringView(CCommSocket::KindName(e.kind)),
                                               CCommSocket::CanReconnect(e.kind) ? PeerAddressText(e.hostIp, e.hostPort)
                                                                                 : PortText(e.localPort)));
    }
    return opened;
}
