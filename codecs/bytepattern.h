#pragma once
// A byte pattern to look for in received data: typed text in the send escape syntax, or
// hex bytes where "??" stands for any byte.
#include <cstdint>
#include <string>
#include <string_view>

struct CBytePattern {
    std::string bytes;
    std::string any;      // '\1' where any byte matches, '\0' elsewhere; as long as bytes
    bool caseless = false; // ASCII letters match in either case

    size_t Size() const { return bytes.size(); }
    bool Matches(const char *p) const;
};

enum class PatternError {
    None,
    Empty,
    BadHexDigit,    // a character that is not a hex digit, "??" or a space
    OddHexDigits,   // a byte written with one digit
    UnknownEscape,  // "<XY>" whose name is not a control code
};

// "0D 0A ?? 03", "0d0a??03": pairs of hex digits (either case) or "??", spaces between
// pairs optional.
PatternError ParseHexPattern(std::string_view text, CBytePattern &out);
// CP932 text with "<STX>" and "<ff>" tokens, giving the bytes a send of it would put on
// the wire; a token in the name form whose name is unknown is refused rather than
// searched for as text. errorAt is the byte offset of the refused token.
PatternError ParseEscapePattern(std::string_view text, CBytePattern &out, size_t *errorAt = nullptr);
