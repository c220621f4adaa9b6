#pragma once
// tshark as the reader of the captures the tests write.
#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <utility>

namespace tshark {

inline QString Path() { return QStandardPaths::findExecutable(QStringLiteral("tshark")); }

// tshark's lines; a complaint about the file (anything on stderr but the note on
// running as root) is one line "tshark failed: ...".
inline QStringList Read(const QString &file, const QStringList &args)
{
    QProcess p;
    p.start(Path(), QStringList{QStringLiteral("-n"), QStringLiteral("-r"), file} + args);
    const bool ok = p.waitForFinished(120000) && p.exitCode() == 0;
    const QString errors = QString::fromLatin1(p.readAllStandardError())
                               .remove(QRegularExpression(QStringLiteral("^Running as user .*\\n")));
    if (!ok || !errors.trimmed().isEmpty())
        return {QStringLiteral("tshark failed: ") + errors};
    return QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The fields named (separated by spaces) of every packet, comma-separated.
inline QStringList Fields(const QString &file, const QString &fields)
{
    QStringList args{QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-E"), QStringLiteral("separator=,")};
    for (const QString &f : fields.split(QLatin1Char(' ')))
        args << QStringLiteral("-e") << f;
    return Read(file, args);
}

// "follow,tcp,raw,N": the opener's bytes, then the other side's (lines with a tab).
inline std::pair<QByteArray, QByteArray> Follow(const QString &file, int stream = 0)
{
    std::pair<QByteArray, QByteArray> got;
    for (const QString &line :
         Read(file, {QStringLiteral("-q"), QStringLiteral("-z"), QStringLiteral("follow,tcp,raw,") + QString::number(stream)})) {
        const QString hex = line.trimmed();
        if (hex.isEmpty() || hex.contains(QLatin1Char(':')) || hex.startsWith(QLatin1Char('=')))
            continue;
        (line.startsWith(QLatin1Char('\t')) ? got.second : got.first) += QByteArray::fromHex(hex.toLatin1());
    }
    return got;
}

} // namespace tshark

// A test whose reader is missing skips with the reason.
#define REQUIRE_TSHARK()                                                                    \
    do {                                                                                    \
        if (tshark::Path().isEmpty())                                                       \
            QSKIP("tshark is not installed: install Debian's tshark to read the captures"); \
    } while (0)
