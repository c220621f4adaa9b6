#include "codecs/renderings.h"

namespace {

const char *const kControlNames[32] = {
    "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
    "<BS>",  "<HT>",  "<LF>",  "<HM>",  "<CL>",  "<CR>",  "<SO>",  "<SI>",
    "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
    "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>",
};

const char kHexDigits[] = "0123456789abcdef";

} // namespace

const char *ControlCodeText(unsigned char b)
{
    if (b < 0x20)
        return kControlNames[b];
    if (b == 0x7F)
        return "<DEL>";
    return nullptr;
}

void RenderHex(const char *data, int count, std::string &store, std::string &chunk)
{
    chunk.clear();
    if (count <= 0)
        return;
    chunk.resize(size_t(count) * 3);
    char *out = chunk.data();
    for (int i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        *out++ = kHexDigits[b >> 4];
        *out++ = kHexDigits[b & 15];
        *out++ = ' ';
    }
    store += chunk;
}

void RenderChr(const char *data, int count, std::string &store, std::string &chunk)
{
    chunk.clear();
    if (count <= 0)
        return;
    chunk.reserve(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) {
            chunk.push_back(char(b));
            chunk.push_back(' ');
        } else if (const char *name = ControlCodeText(b)) {
            chunk.append(name);
            chunk.push_back(' ');
        } else {
            // 0x80..0x9F, 0xA0 and 0xE0..0xFF: the hex form the encoder reads back.
            const char text[5] = {'<', kHexDigits[b >> 4], kHexDigits[b & 15], '>', ' '};
            chunk.append(text, 5);
        }
    }
    store += chunk;
}

void RenderTxt(const char *data, int count, std::string &store, std::string &chunk)
{
    chunk.clear();
    if (count <= 0)
        return;
    chunk.assign(data, size_t(count));
    for (char &c : chunk) {
        if (c == '\0')
            c = char(0xA5); // half-width katakana middle dot
    }
    store += chunk;
}
