#pragma once
// What a send operation adds after its bytes: CR LF when asked, then the checksum of
// everything before it (CR LF included), in the chosen byte order.
#include "codecs/checksum.h"

#include <string>

struct CSendFraming
{
    bool crLf = false;
    ChecksumKind checksum = ChecksumKind::None;
    ByteOrder order = ByteOrder::Customary;

    void Apply(std::string &out) const
    {
        if (crLf)
            out += "\r\n";
        AppendChecksum(out, checksum, order);
    }
};
