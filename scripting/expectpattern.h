#pragma once
// What e:expect looks for in received bytes: escape text found anywhere, hex bytes with
// "??" for any byte, or a PCRE2 expression over the bytes. Each search goes on where the
// last one stopped, so every byte is looked at a bounded number of times.
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CExpectPattern
{
public:
    enum class Kind { Text, Hex, Regex };
    ~CExpectPattern();
    // text: CP932 bytes (escape text, hex digits or the expression). Null, with the
    // reason, when it cannot be used.
    static std::unique_ptr<CExpectPattern> Compile(Kind kind, const std::string &text, QString *error);

    struct Match {
        size_t start = 0, end = 0;
        // Groups of an expression: begin, end; unset groups have begin > end.
        std::vector<std::pair<size_t, size_t>> groups;
    };
    // Searches data[0, size) from scanFrom on. No match: scanFrom moves to where a match
    // may still begin once more bytes come.
    std::optional<Match> Find(const char *data, size_t size, size_t &scanFrom) const;

private:
    CExpectPattern() = default;
    struct Regex;
    Kind m_kind = Kind::Text;
    std::string m_bytes;
    std::string m_any;
    std::unique_ptr<Regex> m_pRegex;
};
