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
