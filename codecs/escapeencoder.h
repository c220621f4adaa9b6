#pragma once
// Turns send text with "<STX>" and "<ff>" tokens into the bytes that go to the socket.
#include <cstdint>
#include <string>

struct ControlCodeName {
    const char *name;
    int32_t key;
    int code;
};

void InitControlCodeTable();
int32_t PackCodeName(const char *p);
int LookupCodeName(int32_t key);
int ParseEscapeToken(const char *p);   // p points just after "<"; byte 0..255 or -1
int HexDigitValue(const char *p);
// Appends the bytes of the first count characters of text to out; returns 0.
int EncodeEscapeText(const char *text, std::string &out, int count);

// The name rows in table order, ending with the row whose name is "***".
const ControlCodeName *ControlCodeTable();
