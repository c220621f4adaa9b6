/*
 * Turns the send parts of the command line into one byte string: files are copied raw, while texts
 * are encoded by EncodeSendText and then go through the escape encoder. The line end and the
 * checksum follow once, after the last part. Apart from that, UnknownEscapeWarnings scans the
 * typed texts for tokens that resemble escapes but do not parse, and changes nothing in what is
 * sent.
 */
#include "cli/sendpayload.h"

#include "codecs/checksum.h"
#include "codecs/escapeencoder.h"
#include "platform/cp932.h"
#include "sockets/expectsearch.h"

#include <QCoreApplication>
#include <QFile>

// After false, out may still hold the parts built so far and is not to be sent. error is written
// without a check, so it must not be null.
bool BuildSendPayload(const CliOptions &options, std::string &out, QString *error)
{
    out.clear();
    for (const CliSendPart &part : options.m_sendParts) {
        if (part.m_bFile) {
            QFile file(part.m_strValue);
            // readAll reads FIFOs and devices to their end too.
            if (!file.open(QIODevice::ReadOnly)) {
                *error = QCoreApplication::translate("CliCommandLine", "'%1' を読めません: %2").arg(part.m_strValue, file.errorString());
                return false;
            }
            const QByteArray bytes = file.readAll();
            // readAll returns what it got even when it stops on an error, so only this check tells
            // a short read from a whole file.
            if (file.error() != QFileDevice::NoError) {
                *error = QCoreApplication::translate("CliCommandLine", "'%1' を読めません: %2").arg(part.m_strValue, file.errorString());
                return false;
            }
            out.append(bytes.constData(), size_t(bytes.size()));
            continue;
        }
        bool ok = true;
        const QByteArray text = EncodeSendText(options, part.m_strValue, &ok);
        if (!ok) {
            *error = options.m_bUtf8
                ? QCoreApplication::translate("CliCommandLine", "送信テキストに UTF-8 で表せない文字があります: '%1'").arg(part.m_strValue)
                : QCoreApplication::translate("CliCommandLine", "送信テキストに Shift-JIS で表せない文字があります: '%1'").arg(part.m_strValue);
            return false;
        }
        EncodeEscapeText(text.constData(), out, int(text.size()));
    }
    if (options.m_bCrlf)
        out += "\r\n";
    // Comes last because it covers all the bytes before it, the CR LF included.
    AppendChecksum(out, options.m_nChecksum, options.m_nChecksumOrder);
    return true;
}

namespace {

bool isAsciiAlnum(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isEscape(const QString &body)
{
    // The caller cut off the ">", and the parser wants it back. The body holds only ASCII letters
    // and digits, so Latin-1 loses nothing.
    const QByteArray token = body.toLatin1() + '>';
    return ParseEscapeToken(token.constData()) >= 0;
}

void collectUnknownEscapes(const QString &text, QStringList &found)
{
    for (qsizetype i = text.indexOf(u'<'); i >= 0; i = text.indexOf(u'<', i + 1)) {
        qsizetype end = i + 1;
        // Stops after four characters: for "<0d0a>" at 0, end reaches 5 and finds the ">". In
        // "<abcde>" it finds "e" there, so that is left alone as plain text.
        while (end < text.size() && end - i <= 4 && isAsciiAlnum(text.at(end)))
            ++end;
        const QString body = text.mid(i + 1, end - i - 1);
        if (body.isEmpty() || body.size() > 4)
            continue;
        QString token;
        if (end < text.size() && text.at(end) == u'>') {
            if (!isEscape(body))
                token = u'<' + body + u'>';
        } else if (body.size() <= 3 && isEscape(body)) {
            // A known name or code with its ">" missing.
            token = u'<' + body;
        }
        // The list is shared by all the texts, so a token repeated in another part is still
        // reported once.
        if (!token.isEmpty() && !found.contains(token))
            found.append(token);
    }
}

} // namespace

QStringList UnknownEscapeWarnings(const CliOptions &options)
{
    QStringList tokens;
    for (const CliSendPart &part : options.m_sendParts)
        if (!part.m_bFile)
            collectUnknownEscapes(part.m_strValue, tokens);
    // Only a text expectation is written in the escape syntax.
    if (options.m_nExpectKind == int(CExpectSearch::Kind::Text))
        collectUnknownEscapes(options.m_strExpect, tokens);
    QStringList lines;
    for (const QString &token : tokens)
        lines.append(QCoreApplication::translate("CliCommandLine", "'%1' はエスケープではないので、文字のまま扱います").arg(token));
    return lines;
}
