#pragma once
// Byte strings of the model show as hex when a comparison fails, so that control codes
// and CP932 bytes can be read in the log.
#include <QByteArray>
#include <QTest>

#include <string>

namespace QTest {
template <>
inline char *toString(const std::string &s)
{
    return qstrdup(QByteArray(s.data(), qsizetype(s.size())).toHex(' ').constData());
}
} // namespace QTest
