#include "sockets/problemline.h"

#include "platform/cp932.h"

#include <QCoreApplication>

#include <cstring>

QString FailureLine(const char *step, const QString &what, const QString &why)
{
    const QString name = QCoreApplication::translate("CCommSocket", step);
    if (why.isEmpty())
        return QCoreApplication::translate("CCommSocket", "%1 エラー: %2").arg(name, what);
    return QCoreApplication::translate("CCommSocket", "%1 エラー: %2 (%3)").arg(name, what, why);
}

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString PeerAddressText(const std::string &address, unsigned port)
{
    const QString host = DecodeCp932(address);
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

QString PortText(unsigned port) { return QCoreApplication::translate("CCommSocket", "ポート %1").arg(port); }

QString JoinedSentences(const QString &text)
{
    static const QString ends = QStringLiteral(".!?:。！？：");
    QString line;
    for (const QString &piece : text.split(u'\n')) {
        const QString part = piece.simplified();
        if (part.isEmpty())
            continue;
        if (line.isEmpty())
            line = part;
        else if (ends.contains(line.back()))
            line += u' ' + part;
        else
            line = QCoreApplication::translate("CCommSocket", "%1。%2").arg(line, part);
    }
    return line;
}
