#include "codecs/escapeencoder.h"

#include <cstring>

namespace {

// Keys are filled in by InitControlCodeTable. Scans stop at the first name starting '*'.
ControlCodeName g_codeNames[] = {
    {"NL", 0, 0x00},   {"NUL", 0, 0x00}, {"SH", 0, 0x01},  {"SOH", 0, 0x01},
    {"SX", 0, 0x02},   {"STX", 0, 0x02}, {"EX", 0, 0x03},  {"ETX", 0, 0x03},
    {"ET", 0, 0x04},   {"EOT", 0, 0x04}, {"EQ", 0, 0x05},  {"ENQ", 0, 0x05},
    {"AK", 0, 0x06},   {"ACK", 0, 0x06}, {"BL", 0, 0x07},  {"BEL", 0, 0x07},
    {"BS", 0, 0x08},   {"HT", 0, 0x09},  {"LF", 0, 0x0A},  {"HM", 0, 0x0B},
    {"CL", 0, 0x0C},   {"CR", 0, 0x0D},  {"SO", 0, 0x0E},  {"SI", 0, 0x0F},
    {"DE", 0, 0x10},   {"DLE", 0, 0x10}, {"D1", 0, 0x11},  {"DC1", 0, 0x11},
    {"D2", 0, 0x12},   {"DC2", 0, 0x12}, {"D3", 0, 0x13},  {"DC3", 0, 0x13},
    {"D4", 0, 0x14},   {"DC4", 0, 0x14}, {"NK", 0, 0x15},  {"NAK", 0, 0x15},
    {"SN", 0, 0x16},   {"SYN", 0, 0x16}, {"EB", 0, 0x17},  {"ETB", 0, 0x17},
    {"CN", 0, 0x18},   {"CAN", 0, 0x18}, {"EM", 0, 0x19},  {"SB", 0, 0x1A},
    {"SUB", 0, 0x1A},  {"EC", 0, 0x1B},  {"ESC", 0, 0x1B}, {"FS", 0, 0x1C},
    {"GS", 0, 0x1D},   {"RS", 0, 0x1E},  {"US", 0, 0x1F},  {"DL", 0, 0x7F},
    {"DEL", 0, 0x7F},  {"***", 0, -1},
};

bool g_tableReady = false;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '4');
}

} // namespace

const ControlCodeName *ControlCodeTable()
{
    return g_codeNames;
}

void InitControlCodeTable()
{
    for (ControlCodeName *row = g_codeNames; row->name[0] != '*'; ++row)
        row->key = PackCodeName(row->name);
    g_tableReady = true;
}

int32_t PackCodeName(const char *p)
{
    int32_t key = 0;
    // A zero ends the text and would add nothing, so stopping there changes no key.
    for (int k = 0; k < 3 && p[k] != '>' && p[k] != '\0'; ++k)
        key += int32_t(static_cast<unsigned char>(p[k])) << (8 * k);
    return key;
}

int LookupCodeName(int32_t key)
{
    if (!g_tableReady)
        InitControlCodeTable();
    for (const ControlCodeName *row = g_codeNames; row->name[0] != '*'; ++row) {
        if (row->key == key)
            return row->code;
    }
    return -1;
}

int HexDigitValue(const char *p)
{
    if (*p >= '0' && *p <= '9')
        return *p - '0';
    return *p - 'a' + 10;
}

int ParseEscapeToken(const char *p)
{
    // Each test stops at its first failing character, so a zero byte ends every test.
    if (IsHexDigit(p[0]) && IsHexDigit(p[1]) && p[2] == '>')
        return HexDigitValue(p) * 16 + HexDigitValue(p + 1);
    if (IsNameChar(p[0]) && IsNameChar(p[1]) && p[2] == '>')
        return LookupCodeName(PackCodeName(p));
    if (IsNameChar(p[0]) && IsNameChar(p[1]) && IsNameChar(p[2]) && p[3] == '>')
        return LookupCodeName(PackCodeName(p));
    return -1;
}

int EncodeEscapeText(const char *text, std::string &out, int count)
{
    if (count <= 0)
        return 0;
    out.reserve(out.size() + size_t(count));
    int i = 0;
    while (i < count) {
        // Copy the run up to the next "<" in one piece.
        const void *lt = std::memchr(text + i, '<', size_t(count - i));
        const int runEnd = lt ? int(static_cast<const char *>(lt) - text) : count;
        out.append(text + i, size_t(runEnd - i));
        i = runEnd;
        if (i >= count)
            break;
        const char *body = text + i + 1;
        const int r = ParseEscapeToken(body);
        if (r < 0) {
            out.push_back('<');
            ++i;
            continue;
        }
        out.push_back(char(r));
        // The body ends at its ">": 2 or 3 characters, so the token spans 4 or 5.
        i += body[2] == '>' ? 4 : 5;
    }
    return 0;
}
