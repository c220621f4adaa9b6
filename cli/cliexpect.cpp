/*
 * Watches received bytes for the --expect pattern. Make encodes the pattern and compiles it once
 * as a trial; Feed then keeps one search per entry pointer and gathers the results in flags common
 * to all entries, which Met and TakeLimitNotice report.
 */
#include "cli/cliexpect.h"

#include "cli/clioptions.h"

#include <QCoreApplication>

// Null with error untouched means that no --expect was given; null with error filled means a
// refused pattern.
std::unique_ptr<CCliExpect> CCliExpect::Make(const CliOptions &options, QString *error)
{
    if (options.m_nExpectKind < 0)
        return nullptr;
    std::unique_ptr<CCliExpect> expect(new CCliExpect);
    expect->m_nKind = CExpectSearch::Kind(options.m_nExpectKind);
    bool ok = true;
    const QByteArray bytes = expect->m_nKind == CExpectSearch::Kind::Hex ? options.m_strExpect.toLatin1()
                                                                         : EncodeSendText(options, options.m_strExpect, &ok);
    if (!ok) {
        *error = options.m_bUtf8
            ? QCoreApplication::translate("CliCommandLine", "--expect のパターンに UTF-8 で表せない文字があります: '%1'")
                  .arg(options.m_strExpect)
            : QCoreApplication::translate("CliCommandLine",
                                          "--expect のパターンに Shift-JIS で表せない文字があります: '%1'")
                  .arg(options.m_strExpect);
        return nullptr;
    }
    expect->m_pattern.assign(bytes.constData(), size_t(bytes.size()));
    // Compiled once here, so that a bad pattern is a usage error before anything opens.
    QString why;
    if (!CExpectSearch::Make(expect->m_nKind, expect->m_pattern, &why)) {
        *error = QCoreApplication::translate("CliCommandLine", "--expect のパターンは使えません: %1").arg(why);
        return nullptr;
    }
    return expect;
}

bool CCliExpect::Feed(const void *entry, const char *data, size_t size)
{
    // An entry's search is made with its first bytes; after Forget the same address starts afresh.
    auto &search = m_searches[entry];
    if (!search)
        search = CExpectSearch::Make(m_nKind, m_pattern, nullptr);
    // The search stands first: the other way round, || would stop feeding the entries once one had
    // matched.
    m_bMet = search->Feed(data, size) || m_bMet;
    m_bLimit = m_bLimit || search->HitLimit();
    return search->Found();
}

bool CCliExpect::TakeLimitNotice()
{
    if (!m_bLimit || m_bLimitTold)
        return false;
    m_bLimitTold = true;
    return true;
}
