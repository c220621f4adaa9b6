/*
 * Computes a checksum of a chosen kind, whole or in pieces, and appends it to a message in a
 * chosen byte order. The table kKinds gives each kind its name, label, width and customary order,
 * while CChecksumState keeps the running value, with Process and Value both switching on the kind.
 * A new kind therefore needs a table row and a case in each switch.
 */
#include "codecs/checksum.h"

#include <boost/crc.hpp>

#include <array>

namespace {

// width is in bytes, and 0 means nothing is appended. customary is the order used when the caller
// asks for ByteOrder::Customary.
struct KindInfo
{
    const char *name;
    const char *label;
    int width;
    ByteOrder customary;
};

// The rows must stand in the order of the enum, since Info uses the kind's number as the index.
constexpr std::array<KindInfo, kChecksumKindCount> kKinds{{
    {"none", "", 0, ByteOrder::Big},
    {"sum8", "Sum8", 1, ByteOrder::Big},
    {"xor8", "XOR8", 1, ByteOrder::Big},
    {"crc16-modbus", "CRC-16/MODBUS", 2, ByteOrder::Little},
    {"crc16-ccitt-false", "CRC-16/CCITT-FALSE", 2, ByteOrder::Big},
    {"crc16-xmodem", "CRC-16/XMODEM", 2, ByteOrder::Big},
    {"crc32", "CRC-32", 4, ByteOrder::Little},
}};

const KindInfo &Info(ChecksumKind kind)
{
    const int i = int(kind);
    // A number outside the table falls back to row 0, "none", instead of reading past the end.
    return kKinds[size_t(i >= 0 && i < kChecksumKindCount ? i : 0)];
}

using CrcModbus = boost::crc_optimal<16, 0x8005, 0xFFFF, 0, true, true>;
using CrcCcittFalse = boost::crc_optimal<16, 0x1021, 0xFFFF, 0, false, false>;
using CrcXmodem = boost::crc_optimal<16, 0x1021, 0, 0, false, false>;
using Crc32 = boost::crc_32_type;

} // namespace

// Holds a running value for every algorithm, but only the one that kind selects is ever advanced.
struct CChecksumState::Impl
{
    // Boost's CRC constructors are explicit: each member is built by its default.
    explicit Impl(ChecksumKind k) : kind(k) {}

    ChecksumKind kind;
    uint8_t sum = 0;
    uint8_t x = 0;
    CrcModbus modbus;
    CrcCcittFalse ccitt;
    CrcXmodem xmodem;
    Crc32 crc32;
};

CChecksumState::CChecksumState(ChecksumKind kind) : m_pImpl(new Impl(kind)) {}

CChecksumState::~CChecksumState() { delete m_pImpl; }

// Can be called repeatedly: pieces fed in order give the same result as one call with all the
// bytes.
void CChecksumState::Process(const char *data, size_t size)
{
    Impl &s = *m_pImpl;
    switch (s.kind) {
    case ChecksumKind::Sum8:
        // The cast to uint8_t makes a negative char count as 128 to 255, and the sum wraps at 256:
        // F0 plus 20 hex leaves 10.
        for (size_t i = 0; i < size; ++i)
            s.sum = uint8_t(s.sum + uint8_t(data[i]));
        break;
    case ChecksumKind::Xor8:
        for (size_t i = 0; i < size; ++i)
            s.x ^= uint8_t(data[i]);
        break;
    case ChecksumKind::Crc16Modbus:
        s.modbus.process_bytes(data, size);
        break;
    case ChecksumKind::Crc16CcittFalse:
        s.ccitt.process_bytes(data, size);
        break;
    case ChecksumKind::Crc16Xmodem:
        s.xmodem.process_bytes(data, size);
        break;
    case ChecksumKind::Crc32:
        s.crc32.process_bytes(data, size);
        break;
    case ChecksumKind::None:
        break;
    }
}

// Reading the value does not end the calculation; more bytes can be processed afterwards.
uint32_t CChecksumState::Value() const
{
    const Impl &s = *m_pImpl;
    switch (s.kind) {
    case ChecksumKind::Sum8:
        return s.sum;
    case ChecksumKind::Xor8:
        return s.x;
    case ChecksumKind::Crc16Modbus:
        return s.modbus.checksum();
    case ChecksumKind::Crc16CcittFalse:
        return s.ccitt.checksum();
    case ChecksumKind::Crc16Xmodem:
        return s.xmodem.checksum();
    case ChecksumKind::Crc32:
        return s.crc32.checksum();
    case ChecksumKind::None:
        break;
    }
    return 0;
}

uint32_t ComputeChecksum(ChecksumKind kind, const char *data, size_t size)
{
    CChecksumState state(kind);
    state.Process(data, size);
    return state.Value();
}

int ChecksumWidth(ChecksumKind kind) { return Info(kind).width; }

ByteOrder ResolveOrder(ChecksumKind kind, ByteOrder order)
{
    return order == ByteOrder::Customary ? Info(kind).customary : order;
}

void AppendChecksum(std::string &out, ChecksumKind kind, ByteOrder order)
{
    const int width = ChecksumWidth(kind);
    if (width == 0)
        return;
    // Taken before the loop, because the loop adds to the very string being summed.
    const uint32_t value = ComputeChecksum(kind, out.data(), out.size());
    const bool little = ResolveOrder(kind, order) == ByteOrder::Little;
    for (int i = 0; i < width; ++i) {
        // For the value 1234 hex and width 2, little shifts by 0 then 8 and appends 34 12; big
        // shifts by 8 then 0 and appends 12 34.
        const int shift = 8 * (little ? i : width - 1 - i);
        out.push_back(char((value >> shift) & 0xFF));
    }
}

const char *ChecksumName(ChecksumKind kind) { return Info(kind).name; }
const char *ChecksumLabel(ChecksumKind kind) { return Info(kind).label; }

// The match is exact, case included. "none" is a valid name with a kind of its own, unlike an
// unknown name, which gives nullopt.
std::optional<ChecksumKind> ChecksumFromName(std::string_view name)
{
    for (int i = 0; i < kChecksumKindCount; ++i)
        if (name == kKinds[size_t(i)].name)
            return ChecksumKind(i);
    return std::nullopt;
}

std::optional<ByteOrder> ByteOrderFromName(std::string_view name)
{
    if (name == "little")
        return ByteOrder::Little;
    if (name == "big")
        return ByteOrder::Big;
    return std::nullopt;
}

const char *ByteOrderName(ByteOrder order)
{
    switch (order) {
    case ByteOrder::Little:
        return "little";
    case ByteOrder::Big:
        return "big";
    // Customary is no fixed order until ResolveOrder has the kind, so it has no name here and
    // ByteOrderFromName has none for it.
    case ByteOrder::Customary:
        break;
    }
    return "";
}
