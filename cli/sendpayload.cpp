#include "cli/sendpayload.h"

#include "codecs/escapeencoder.h"
#include "platform/cp932.h"

#include <QFile>

bool BuildSendPayload(const CliOptions &options, std::string &out, QString *error)
{
    out.clear();
    for (const CliSendPart &part : options.m_sendParts) {
        if (part.m_bFile) {
            QFile file(part.m_strValue);
            // readAll reads FIFOs and devices to their end too.
            if (!file.open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("cannot read '%1': %2").arg(part.m_strValue, file.errorString());
                return false;
            }
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                *error = QStringLiteral("cannot read '%1': %2").arg(part.m_strValue, file.errorString());
                return false;
            }
            out.append(bytes.constData(), size_t(bytes.size()));
            continue;
        }
        bool ok = true;
        const QByteArray text = EncodeCp932(part.m_strValue, &ok);
        if (!ok) {
            *error = QStringLiteral("the send text has characters Shift-JIS cannot hold: '%1'").arg(part.m_strValue);
            return false;
        }
        EncodeEscapeText(text.constData(), out, int(text.size()));
    }
    if (options.m_bCrlf)
        out += "\r\n";
    return true;
}
