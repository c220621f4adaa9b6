#include "sockets/savedframes.h"

#include "codecs/escapeencoder.h"
#include "platform/cp932.h"
#include "platform/regularfile.h"
#include "sockets/sendframing.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cctype>
#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString Tr(const char *text) { return QCoreApplication::translate("CSavedFrames", text); }

// A piece of a frame's text: literal text, the counter or a checksum over what came before.
struct Piece {
    enum Kind { Literal, Counter, Checksum } kind = Literal;
    QString text;
    ChecksumKind checksum = ChecksumKind::None;
};

bool SplitPieces(const QString &text, std::vector<Piece> &pieces, QString *error)
{
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf("${"_L1, at);
        if (open < 0) {
            pieces.push_back({Piece::Literal, text.mid(at), ChecksumKind::None});
            break;
        }
        if (open > at)
            pieces.push_back({Piece::Literal, text.mid(at, open - at), ChecksumKind::None});
        const qsizetype close = text.indexOf(u'}', open);
        const QString body = close < 0 ? QString() : text.mid(open + 2, close - open - 2);
        if (body == "n"_L1) {
            pieces.push_back({Piece::Counter, QString(), ChecksumKind::None});
        } else if (body.startsWith("checksum:"_L1)) {
            const std::string name = body.mid(9).trimmed().toLower().toStdString();
            const std::optional<ChecksumKind> kind = ChecksumFromName(name);
            if (!kind || *kind == ChecksumKind::None) {
                if (error)
                    *error = Tr(QT_TRANSLATE_NOOP("CSavedFrames", "チェックサムの名前 \"%1\" は使えません"))
                                 .arg(body.mid(9));
                return false;
            }
            pieces.push_back({Piece::Checksum, QString(), *kind});
        } else {
            if (error)
                *error = Tr(QT_TRANSLATE_NOOP("CSavedFrames", "\"%1\" は使えない置き換えです (${n}、${checksum:名前})"))
                             .arg(text.mid(open, close < 0 ? 2 : close - open + 1));
            return false;
        }
        at = close + 1;
    }
    return true;
}

bool HexToBytes(const QString &text, std::string &out, QString *error)
{
    int high = -1;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        const int v = c.unicode() < 128 && std::isxdigit(c.unicode()) ? QStringView(&c, 1).toInt(nullptr, 16) : -1;
        if (v < 0) {
            if (error)
                *error = Tr(QT_TRANSLATE_NOOP("CSavedFrames", "16進数でない文字 \"%1\" があります")).arg(c);
            return false;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(char(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) {
        if (error)
            *error = Tr(QT_TRANSLATE_NOOP("CSavedFrames", "16進数の桁数が奇数です"));
        return false;
    }
    return true;
}

bool LiteralBytes(const QString &text, bool hex, std::string &out, QString *error)
{
    if (hex)
        return HexToBytes(text, out, error);
    const QByteArray bytes = EncodeCp932(text);
    EncodeEscapeText(bytes.constData(), out, int(bytes.size()));
    return true;
}

void AppendValue(std::string &out, uint32_t value, int width, bool little)
{
    for (int i = 0; i < width; ++i)
        out.push_back(char((value >> (8 * (little ? i : width - 1 - i))) & 0xFF));
}

QString BytesToHex(const std::string &bytes)
{
    QString out;
    for (const char c : bytes) {
        if (!out.isEmpty())
            out += u' ';
        out += QString::number(uchar(c), 16).rightJustified(2, u'0').toUpper();
    }
    return out;
}

// Printable ASCII stays as it is; "<" and "$" (which could begin a token or a
// placeholder) and every other byte become "<xx>".
QString BytesToEscape(const std::string &bytes)
{
    QString out;
    for (const char c : bytes) {
        const uchar b = uchar(c);
        if (b >= 0x20 && b < 0x7f && b != '<' && b != '$')
            out += QLatin1Char(char(b));
        else
            out += u'<' + QString::number(b, 16).rightJustified(2, u'0') + u'>';
    }
    return out;
}

} // namespace

bool ComposeSavedFrame(const CSavedFrame &frame, int64_t counter, std::string &out, QString *error)
{
    std::vector<Piece> pieces;
    if (!SplitPieces(frame.text, pieces, error))
        return false;
    out.clear();
    for (const Piece &p : pieces) {
        switch (p.kind) {
        case Piece::Literal:
            if (!LiteralBytes(p.text, frame.hex, out, error))
                return false;
            break;
        case Piece::Counter:
            out += std::to_string(counter);
            break;
        case Piece::Checksum:
            AppendValue(out, ComputeChecksum(p.checksum, out.data(), out.size()), ChecksumWidth(p.checksum),
                        ResolveOrder(p.checksum, frame.order) == ByteOrder::Little);
            break;
        }
    }
    CSendFraming{frame.crLf, frame.checksum, frame.order}.Apply(out);
    return true;
}

bool ConvertSavedFrameText(const QString &text, bool fromHex, QString &converted, QString *error)
{
    std::vector<Piece> pieces;
    if (!SplitPieces(text, pieces, error))
        return false;
    QString result;
    // Hex digits go in pairs apart, placeholders apart from them; escape text runs on.
    auto add = [&](const QString &piece) {
        if (!fromHex && !result.isEmpty() && !piece.isEmpty())
            result += u' ';
        result += piece;
    };
    for (const Piece &p : pieces) {
        if (p.kind == Piece::Counter) {
            add(u"${n}"_s);
        } else if (p.kind == Piece::Checksum) {
            add("${checksum:"_L1 + QLatin1StringView(ChecksumName(p.checksum)) + u'}');
        } else {
            std::string bytes;
            if (!LiteralBytes(p.text, fromHex, bytes, error))
                return false;
            add(fromHex ? BytesToEscape(bytes) : BytesToHex(bytes));
        }
    }
    converted = result;
    return true;
}

bool ParseSavedFrames(const QByteArray &bytes, const QString &name, std::vector<CSavedFrame> &frames, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = Tr(QT_TRANSLATE_NOOP("CSavedFrames", "送信フレームのファイルが読めません　　\n\n %1\n %2"))
                         .arg(name, why);
        return false;
    };
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return fail(parse.errorString());
    if (!doc.isObject())
        return fail(Tr(QT_TRANSLATE_NOOP("CSavedFrames", "JSON のオブジェクトではありません")));
    const QJsonObject top = doc.object();
    if (!top.value("version"_L1).isDouble())
        return fail(Tr(QT_TRANSLATE_NOOP("CSavedFrames", "\"version\" がありません")));
    if (top.value("version"_L1).toInt() != kSavedFramesFileVersion)
        return fail(Tr(QT_TRANSLATE_NOOP("CSavedFrames", "この版 (%1) のファイルは読めません"))
                        .arg(top.value("version"_L1).toDouble()));
    if (!top.value("frames"_L1).isArray())
        return fail(Tr(QT_TRANSLATE_NOOP("CSavedFrames", "\"frames\" がありません")));
    std::vector<CSavedFrame> read;
    for (const QJsonValue &v : top.value("frames"_L1).toArray()) {
        const QJsonObject o = v.toObject();
        const int index = int(read.size()) + 1;
        if (!v.isObject() || !o.value("name"_L1).isString() || !o.value("text"_L1).isString())
            return fail(Tr(QT_TRANSLATE_NOOP("CSavedFrames", "%1 番目のフレームに \"name\" か \"text\" がありません"))
                            .arg(index));
        CSavedFrame f;
        f.name = o.value("name"_L1).toString();
        f.text = o.value("text"_L1).toString();
        f.hex = o.value("hex"_L1).toBool();
        f.crLf = o.value("crlf"_L1).toBool();
        const std::optional<ChecksumKind> kind =
            ChecksumFromName(o.value("checksum"_L1).toString(QStringLiteral("none")).toStdString());
        const QString orderName = o.value("order"_L1).toString();
        const std::optional<ByteOrder> order =
            orderName.isEmpty() ? std::optional(ByteOrder::Customary) : ByteOrderFromName(orderName.toStdString());
        if (!kind || !order)
            return fail(
                Tr(QT_TRANSLATE_NOOP("CSavedFrames", "%1 番目のフレームのチェックサムが読めません")).arg(index));
        f.checksum = *kind;
        f.order = *order;
        f.key = o.value("key"_L1).toString();
        f.repeatCount = int64_t(o.value("repeat"_L1).toDouble(1));
        f.repeatIntervalMs = o.value("interval_ms"_L1).toInt(1000);
        f.counter = int64_t(o.value("counter"_L1).toDouble(0));
        if (f.repeatCount < 0 || f.repeatIntervalMs < 1 || f.counter < 0)
            return fail(Tr(QT_TRANSLATE_NOOP("CSavedFrames", "%1 番目のフレームの数が範囲外です")).arg(index));
        read.push_back(std::move(f));
    }
    frames = std::move(read);
    return true;
}

bool ReadSavedFramesFile(const QString &path, std::vector<CSavedFrame> &frames, QString *error)
{
    QByteArray bytes;
    switch (ReadRegularFile(path, bytes)) {
    case FileRead::Missing:
        frames.clear();
        return true;
    case FileRead::NotRegular:
        if (error)
            *error = Tr(QT_TRANSLATE_NOOP("CSavedFrames", "送信フレームのファイルが読めません　　\n\n %1\n %2"))
                         .arg(path, Tr(QT_TRANSLATE_NOOP("CSavedFrames", "通常のファイルではありません")));
        return false;
    case FileRead::Failed:
        if (error)
            *error = Tr(QT_TRANSLATE_NOOP("CSavedFrames", "送信フレームのファイルが読めません　　\n\n %1\n %2"))
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    case FileRead::Read:
        break;
    }
    return ParseSavedFrames(bytes, path, frames, error);
}

QByteArray FormatSavedFrames(const std::vector<CSavedFrame> &frames)
{
    QJsonArray list;
    for (const CSavedFrame &f : frames) {
        QJsonObject o;
        o.insert("name"_L1, f.name);
        o.insert("text"_L1, f.text);
        o.insert("hex"_L1, f.hex);
        o.insert("crlf"_L1, f.crLf);
        o.insert("checksum"_L1, QLatin1StringView(ChecksumName(f.checksum)));
        if (f.order != ByteOrder::Customary)
            o.insert("order"_L1, QLatin1StringView(ByteOrderName(f.order)));
        if (!f.key.isEmpty())
            o.insert("key"_L1, f.key);
        o.insert("repeat"_L1, double(f.repeatCount));
        o.insert("interval_ms"_L1, f.repeatIntervalMs);
        o.insert("counter"_L1, double(f.counter));
        list.append(o);
    }
    QJsonObject top;
    top.insert("version"_L1, kSavedFramesFileVersion);
    top.insert("frames"_L1, list);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool WriteSavedFramesFile(const QString &path, const std::vector<CSavedFrame> &frames, QString *error)
{
    if (IsNonRegularFile(path)) {
        if (error)
            *error = Tr(QT_TRANSLATE_NOOP("CSavedFrames", "送信フレームのファイルに書き込めません　　\n\n %1\n %2"))
                         .arg(path, Tr(QT_TRANSLATE_NOOP("CSavedFrames", "通常のファイルではありません")));
        return false;
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(FormatSavedFrames(frames));
        if (file.commit())
            return true;
    }
    if (error)
        *error = Tr(QT_TRANSLATE_NOOP("CSavedFrames", "送信フレームのファイルに書き込めません　　\n\n %1\n %2"))
                     .arg(path, file.errorString());
    return false;
}
