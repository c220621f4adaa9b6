#pragma once
// --expect of lumox-cli: one search per connection, each over what that connection
// received, however its reads were cut.
#include "cli/clioptions.h"
#include "sockets/expectsearch.h"

#include <QString>

#include <map>
#include <memory>
#include <string>

class CCliExpect
{
public:
    // Null with the reason when the pattern is refused or CP932 cannot hold its text.
    static std::unique_ptr<CCliExpect> Make(const CliOptions &options, QString *error);

    // The next received bytes of entry; true once the pattern has been found there.
    bool Feed(const void *entry, const char *data, size_t size);
    void Forget(const void *entry) { m_searches.erase(entry); }
    bool Met() const { return m_bMet; }
    // A regular expression gave up on part of a stream (said once).
    bool TakeLimitNotice();

private:
    CExpectSearch::Kind m_nKind = CExpectSearch::Kind::Text;
    std::string m_pattern;
    std::map<const void *, std::unique_ptr<CExpectSearch>> m_searches;
    bool m_bMet = false;
    bool m_bLimit = false;
    bool m_bLimitTold = false;
};
