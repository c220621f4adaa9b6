#include "cli/sendpayload.h"

#include "codecs/checksum.h"
#include "codecs/escapeencoder.h"

#include <QCoreApplication>
#include <QFile>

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
    AppendChecksum(out, options.m_nChecksum, options.m_nChecksumOrder);
    return true;
}
