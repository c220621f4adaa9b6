#pragma once
// What an entry holds of what it received, read whole, for tests that check what a view
// shows or what arrived.
#include "codecs/renderings.h"
#include "sockets/commsocket.h"

#include <string>

inline std::string StoreOf(const CCommSocket &s, int mode)
{
    std::string text;
    if (const CTextSource *source = s.RecvText(DisplayMode(mode)))
        source->Read(0, source->Size(), text);
    return text;
}

inline std::string RawOf(const CCommSocket &s)
{
    std::string raw;
    s.RecvHistory().Read(0, s.RecvHistory().Size(), raw);
    return raw;
}
