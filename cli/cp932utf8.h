#pragma once
// Shift-JIS text as UTF-8, decoded as the receive pane decodes it (DecodeCp932), a
// piece at a time: a lead byte that ends one piece pairs with the first byte of the next.
#include <string>

class CCp932Utf8Stream
{
public:
    CCp932Utf8Stream();
    // Appends the UTF-8 of data to out; a trailing lead byte waits for the next piece.
    void Feed(const char *data, size_t size, std::string &out);
    // The waiting lead byte, if any, as the pane shows a lone one.
    void Finish(std::string &out);
    bool HasPending() const { return m_nPending >= 0; }

private:
    int m_nPending = -1;
};

// UTF-8 text checked as the receive pane's TXT UTF-8 reads it, a piece at a time: a
// character split between two pieces waits for the rest; a byte that starts no
// character becomes U+FFFD.
class CUtf8TextStream
{
public:
    void Feed(const char *data, size_t size, std::string &out);
    // What still waits, each byte as U+FFFD.
    void Finish(std::string &out);

private:
    std::string m_pending;
};
