#include "sockets/autoreplyfile.h"

#include "platform/cp932.h"
#include "platform/regularfile.h"
#include "sockets/commsocket.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

const char *const kMatchNames[] = {"exact", "contains", "regex", "hex"};
const char *const kDirectionNames[] = {"any", "from-client", "from-server"};
const char *const kActionNames[] = {"reply", "replace", "drop", "delay"};

template <size_t N>
int NameIndex(const QString &name, const char *const (&names)[N])
{
    for (size_t k = 0; k < N; ++k)
        if (name == QLatin1StringView(names[k]))
            return int(k);
    return -1;
}

QString Tr(const char *text)
{
    return QCoreApplication::translate("CAutoReplyFile", text);
}

// Line numbers of offsets asked in rising order (a rule's after the one before it): each
// counts only the newlines since the last, so a file of many rules is read once.
class LineCounter
{
public:
    explicit LineCounter(const QByteArray &bytes) : m_bytes(bytes) {}
    int LineAt(qsizetype offset)
    {
        offset = std::clamp<qsizetype>(offset, 0, m_bytes.size());
        if (offset < m_at) {
            m_at = 0;
            m_line = 1;
        }
        m_line += int(std::count(m_bytes.begin() + m_at, m_bytes.begin() + offset, '\n'));
        m_at = offset;
        return m_line;
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
    int m_line = 1;
};

// Skips one JSON value starting at i (after blanks); returns the offset after it.
qsizetype SkipValue(const QByteArray &b, qsizetype i)
{
    int depth = 0;
    bool inString = false;
    for (; i < b.size(); ++i) {
        const char c = b[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            if (!inString && depth == 0)
                return i + 1;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']') {
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && (c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t'))
            return i;
    }
    return i;
}

// Where each element of the top-level "rules" array begins, for messages that name a line.
std::vector<qsizetype> RuleOffsets(const QByteArray &b)
{
    std::vector<qsizetype> out;
    qsizetype i = b.indexOf('{');
    if (i < 0)
        return out;
    ++i;
    while (i < b.size()) {
        while (i < b.size() && b[i] != '"' && b[i] != '}')
            ++i;
        if (i >= b.size() || b[i] == '}')
            return out;
        const qsizetype keyEnd = SkipValue(b, i);
        const QByteArray key = b.mid(i + 1, keyEnd - i - 2);
        i = b.indexOf(':', keyEnd);
        if (i < 0)
            return out;
        ++i;
        while (i < b.size() && QChar::isSpace(uchar(b[i])))
            ++i;
        if (key == "rules" && i < b.size() && b[i] == '[') {
            ++i;
            for (;;) {
                while (i < b.size() && (QChar::isSpace(uchar(b[i])) || b[i] == ','))
                    ++i;
                if (i >= b.size() || b[i] == ']')
                    return out;
                out.push_back(i);
                i = SkipValue(b, i);
            }
        }
        i = SkipValue(b, i);
    }
    return out;
}

std::string Bytes(const QJsonValue &v)
{
    return EncodeCp932(v.toString()).toStdString();
}

} // namespace

bool ParseAutoReplyRules(const QByteArray &bytes, const QString &name, std::vector<CAutoReplyRule> &rules,
                         QString *error)
{
    auto fail = [&](int line, const QString &why) {
        if (error)
            *error = Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "自動応答の規則ファイルを読めません　　\n\n %1 (%2 行目)\n %3")).arg(name).arg(line).arg(why);
        return false;
    };
    LineCounter lines(bytes);
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return fail(lines.LineAt(parse.offset), parse.errorString());
    if (!doc.isObject())
        return fail(1, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "最上位が JSON オブジェクトではありません")));
    const QJsonObject top = doc.object();
    const int versionLine = lines.LineAt(bytes.indexOf("\"version\""));
    if (!top.value("version"_L1).isDouble())
        return fail(versionLine, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "\"version\" がありません")));
    const double version = top.value("version"_L1).toDouble();
    if (version > kAutoReplyFileVersion)
        return fail(versionLine, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "この版 (%1) の規則ファイルは読めません (読めるのは版 %2 まで。新しい Lumox で書かれたファイルです)")).arg(version).arg(kAutoReplyFileVersion));
    if (version != 1 && version != 2)
        return fail(versionLine, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "この版 (%1) の規則ファイルは読めません")).arg(version));
    // Version 1 knows no directions or actions: such keys there are not ours, and an
    // older reader ignores them too.
    const bool relayKeys = version >= 2;
    const QJsonValue list = top.value("rules"_L1);
    if (!list.isArray())
        return fail(lines.LineAt(bytes.indexOf("\"rules\"")), Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "\"rules\" が配列ではありません")));

    const std::vector<qsizetype> offsets = RuleOffsets(bytes);
    std::vector<CAutoReplyRule> out;
    const QJsonArray array = list.toArray();
    for (qsizetype n = 0; n < array.size(); ++n) {
        const int line = size_t(n) < offsets.size() ? lines.LineAt(offsets[size_t(n)]) : 1;
        const QJsonValue v = array.at(n);
        if (!v.isObject())
            return fail(line, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "規則 %1 がオブジェクトではありません")).arg(n + 1));
        const QJsonObject o = v.toObject();
        CAutoReplyRule r;
        r.enabled = o.value("enabled"_L1).toBool(true);
        r.name = Bytes(o.value("name"_L1));
        const QString match = o.value("match"_L1).toString();
        int kind = -1;
        for (int k = 0; k < 4; ++k)
            if (match == QLatin1StringView(kMatchNames[k]))
                kind = k;
        if (kind < 0)
            return fail(line, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "規則 %1: \"match\" は exact, contains, regex, hex のどれかです")).arg(n + 1));
        r.match = MatchKind(kind);
        r.pattern = Bytes(o.value("pattern"_L1));
        r.reply = Bytes(o.value("reply"_L1));
        const QJsonValue delay = o.value("delay"_L1);
        if (!delay.isUndefined() && !delay.isDouble())
            return fail(line, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "規則 %1: \"delay\" が数ではありません")).arg(n + 1));
        r.delayMs = delay.toInt(0);
        const QString scope = o.value("scope"_L1).toString(u"all"_s);
        if (scope == "all"_L1) {
            r.scope = ReplyScope::All;
        } else if (scope == "kind"_L1) {
            r.scope = ReplyScope::Kind;
            const QString kindName = o.value("kind"_L1).toString();
            r.scopeValue = -1;
            for (int k : kReplyScopeKinds)
                if (kindName == QLatin1StringView(CCommSocket::KindName(k)))
                    r.scopeValue = k;
            if (r.scopeValue < 0)
                return fail(line, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "規則 %1: \"kind\" はソケットの種類の名前です")).arg(n + 1));
        } else if (scope == "port"_L1) {
            r.scope = ReplyScope::LocalPort;
            const int port = o.value("port"_L1).toInt(-1);
            if (port < 0 || port > 65535)
                return fail(line, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "規則 %1: \"port\" は 0 から 65535 です")).arg(n + 1));
            r.scopeValue = port;
        } else {
            return fail(line, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "規則 %1: \"scope\" は all, kind, port のどれかです")).arg(n + 1));
        }
        if (relayKeys) {
            const int direction = NameIndex(o.value("direction"_L1).toString(u"any"_s), kDirectionNames);
            if (direction < 0)
                return fail(line, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "規則 %1: \"direction\" は any, from-client, from-server のどれかです")).arg(n + 1));
            r.direction = RuleDirection(direction);
            const int action = NameIndex(o.value("action"_L1).toString(u"reply"_s), kActionNames);
            if (action < 0)
                return fail(line, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "規則 %1: \"action\" は reply, replace, drop, delay のどれかです")).arg(n + 1));
            r.action = RuleAction(action);
        }
        QString why;
        if (!CCompiledRule::Compile(r, &why))
            return fail(line, Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "規則 %1: %2")).arg(n + 1).arg(why));
        out.push_back(std::move(r));
    }
    rules = std::move(out);
    return true;
}

bool ReadAutoReplyFile(const QString &path, std::vector<CAutoReplyRule> &rules, QString *error)
{
    // A FIFO or a device under the name would block open() or never end: refused unread.
    QByteArray bytes;
    switch (ReadRegularFile(path, bytes)) {
    case FileRead::Read:
        return ParseAutoReplyRules(bytes, path, rules, error);
    case FileRead::Missing:
        rules.clear();
        return true;
    case FileRead::NotRegular:
        if (error)
            *error = Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "%1 は通常のﾌｧｲﾙではありません。\n自動応答の規則は読み込まれません。")).arg(path);
        return false;
    case FileRead::Failed:
        break;
    }
    if (error)
        *error = Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "自動応答の規則ファイルを読めません　　\n\n %1 (1 行目)\n %2")).arg(path, qt_error_string(errno));
    return false;
}

QByteArray FormatAutoReplyRules(const std::vector<CAutoReplyRule> &rules)
{
    // Plain answers alone keep the file as every reader of version 1 takes it.
    const bool relayKeys = std::any_of(rules.begin(), rules.end(), [](const CAutoReplyRule &r) { return !r.ForEntries(); });
    QJsonArray list;
    for (const CAutoReplyRule &r : rules) {
        QJsonObject o;
        o.insert("enabled"_L1, r.enabled);
        o.insert("name"_L1, DecodeCp932(r.name));
        o.insert("match"_L1, QLatin1StringView(kMatchNames[int(r.match)]));
        o.insert("pattern"_L1, DecodeCp932(r.pattern));
        o.insert("reply"_L1, DecodeCp932(r.reply));
        o.insert("delay"_L1, r.delayMs);
        switch (r.scope) {
        case ReplyScope::All:
            o.insert("scope"_L1, "all"_L1);
            break;
        case ReplyScope::Kind:
            o.insert("scope"_L1, "kind"_L1);
            o.insert("kind"_L1, QLatin1StringView(CCommSocket::KindName(r.scopeValue)));
            break;
        case ReplyScope::LocalPort:
            o.insert("scope"_L1, "port"_L1);
            o.insert("port"_L1, r.scopeValue);
            break;
        }
        if (relayKeys) {
            o.insert("direction"_L1, QLatin1StringView(kDirectionNames[int(r.direction)]));
            o.insert("action"_L1, QLatin1StringView(kActionNames[int(r.action)]));
        }
        list.append(o);
    }
    QJsonObject top;
    top.insert("version"_L1, relayKeys ? 2 : 1);
    top.insert("rules"_L1, list);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool WriteAutoReplyFile(const QString &path, const std::vector<CAutoReplyRule> &rules, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(FormatAutoReplyRules(rules));
        if (file.commit())
            return true;
    }
    if (error)
        *error = Tr(QT_TRANSLATE_NOOP("CAutoReplyFile", "自動応答の規則ファイルに書き込めません　　\n\n %1\n %2")).arg(path, file.errorString());
    return false;
}
