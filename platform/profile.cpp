#include "platform/profile.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstring>
#include <vector>

namespace {

QString g_profilePath;

struct Line {
    size_t begin; // offset of the line in the file's bytes
    size_t end;   // offset after its text, before CR LF or LF
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    // SplitLines drops only one CR before the LF; trimming CR here as well copes with a line that
    // ends in several.
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Changes only A to Z, whatever the C locale; bytes of 0x80 and above pass through as they are.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, const char *b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

bool ReadAll(std::string &bytes)
{
    // Anything but a regular file (a FIFO would block in open) is neither read nor replaced.
    QByteArray data;
    if (ReadRegularFile(ProfilePath(), data) != FileRead::Read)
        return false;
    bytes.assign(data.constData(), size_t(data.size()));
    return true;
}

// Lines end at LF, and one CR before it is left out: "a\r\nb" gives {0, 1} and {3, 4}. A line
// break at the very end adds no empty line, and an empty file gives no lines.
std::vector<Line> SplitLines(const std::string &bytes)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t lf = bytes.find('\n', pos);
        const size_t next = lf == std::string::npos ? bytes.size() : lf + 1;
        size_t end = lf == std::string::npos ? bytes.size() : lf;
        if (end > pos && bytes[end - 1] == '\r')
            --end;
        lines.push_back({pos, end});
        pos = next;
    }
    return lines;
}

// The section name of a "[name]" line, or false for any other line.
bool SectionName(std::string_view text, std::string_view &name)
{
    text = Trim(text);
    if (text.empty() || text.front() != '[')
        return false;
    const size_t close = text.find(']');
    // For "[net]" the bracket is at 4, so three characters are taken. Without a closing bracket
    // the rest of the line is the name.
    name = Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// Where a key lives in the file: its line, or the place to insert it.
struct KeyPlace {
    bool sectionFound = false;
    bool keyFound = false;
    size_t keyLine = 0;       // index of the "key=value" line
    std::string_view keyName; // the key as the file spells it
    size_t insertAfter = 0;   // index of the section's last non-blank line
    std::string_view value;
};

// Goes through the lines once and stops at the first match. Later sections of the same name are
// searched for the key too, although a new key goes into the first one.
KeyPlace FindKey(const std::string &bytes, const std::vector<Line> &lines, const char *section,
                 const char *key)
{
    KeyPlace place;
    bool inSection = false;
    bool inFirstSection = false; // only the first section of the name takes new keys
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text(bytes.data() + lines[i].begin, lines[i].end - lines[i].begin);
        std::string_view name;
        if (SectionName(text, name)) {
            inSection = SameName(name, section);
            inFirstSection = inSection && !place.sectionFound;
            if (inFirstSection) {
                place.sectionFound = true;
                // Starting at the heading lets an empty section take its first key directly below
                // it.
                place.insertAfter = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        // Only the first '=' separates, so "a=b=c" has the value "b=c". A line such as ";a=1" has
        // the name ";a" and does not match "a".
        const size_t eq = text.find('=');
        if (eq != std::string_view::npos && SameName(Trim(text.substr(0, eq)), key)) {
            place.keyFound = true;
            place.keyLine = i;
            place.keyName = Trim(text.substr(0, eq));
            place.value = Trim(text.substr(eq + 1));
            return place;
        }
        if (inFirstSection && !Trim(text).empty())
            place.insertAfter = i;
    }
    return place;
}

bool WriteAll(const std::string &bytes)
{
    QSaveFile file(ProfilePath());
    // Normally the bytes go to a temporary file that replaces the old one at commit, so a failed
    // write leaves the old file whole. When no temporary file can be created, the fallback writes
    // into the file itself, without that protection.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

void SetProfilePath(const QString &path)
{
    g_profilePath = path;
}

QString ProfilePath()
{
    // Worked out at each call, so until a path is set the file follows the current working
    // directory.
    if (g_profilePath.isEmpty())
        return QDir::currentPath() + QStringLiteral("/Lumox.ini");
    return g_profilePath;
}

bool IsProfileRefused()
{
    return IsNonRegularFile(ProfilePath());
}

std::string GetProfileString(const char *section, const char *key, const char *def)
{
    const std::string fallback = def ? def : "";
    std::string bytes;
    if (!section || !key || !ReadAll(bytes))
        return fallback;
    const std::vector<Line> lines = SplitLines(bytes);
    const KeyPlace place = FindKey(bytes, lines, section, key);
    // The value is copied because the view points into bytes, which ends with this call.
    return place.keyFound ? std::string(place.value) : fallback;
}

int GetProfileInt(const char *section, const char *key, int def)
{
    static const char kMissing[] = "\x01missing";
    const std::string value = GetProfileString(section, key, kMissing);
    if (value == kMissing || value.empty())
        return def;
    size_t i = 0;
    while (i < value.size() && IsBlank(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    uint32_t n = 0; // wraps on overflow, as the platform's own reader does
    while (i < value.size() && value[i] >= '0' && value[i] <= '9')
        n = n * 10u + uint32_t(value[i++] - '0');
    // Negating as unsigned avoids signed overflow: "-5" becomes 4294967291, which converts to -5.
    // "12ab" gives 12, and a lone "-" gives 0.
    return int(negative ? 0u - n : n);
}

bool WriteProfileString(const char *section, const char *key, const std::string &value)
{
    if (!section || !key)
        return false;
    std::string bytes;
    // A missing file starts empty; one that exists but cannot be read is left alone.
    if (!ReadAll(bytes) && (QFile::exists(ProfilePath()) || IsNonRegularFile(ProfilePath())))
        return false;
    const std::vector<Line> lines = SplitLines(bytes);
    const KeyPlace place = FindKey(bytes, lines, section, key);
    const std::string entry =
        (place.keyFound ? std::string(place.keyName) : std::string(key)) + '=' + value;

    // Rebuild with CR LF everywhere; each line's bytes are kept as they were.
    std::string out;
    out.reserve(bytes.size() + entry.size() + std::strlen(section) + 8);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (place.keyFound && i == place.keyLine)
            out += entry;
        else
            out.append(bytes, lines[i].begin, lines[i].end - lines[i].begin);
        out += "\r\n";
        if (!place.keyFound && place.sectionFound && i == place.insertAfter)
            out += entry + "\r\n";
    }
    if (!place.sectionFound) {
        if (!out.empty())
            out += "\r\n";
        out += '[';
        out += section;
        out += "]\r\n";
        out += entry + "\r\n";
    }
    return WriteAll(out);
}

bool WriteProfileInt(const char *section, const char *key, int value)
{
    return WriteProfileString(section, key, std::to_string(value));
}
