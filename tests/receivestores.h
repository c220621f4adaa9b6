#pragma once
// The receive store an entry keeps for a display mode, for tests that check what a view shows.
#include "codecs/renderings.h"
#include "sockets/commsocket.h"

#include <string>

inline const std::string &StoreOf(const CCommSocket &s, int mode)
{
    switch (mode) {
    case HEX: return s.m_strRecvHex;
    case CHR: return s.m_strRecvChr;
    case TXT: return s.m_strRecvTxt;
    default: return s.m_strRecvTxt2;
    }
}
