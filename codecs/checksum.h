#pragma once
// Checksums appended to sent frames and shown for a selection, with the names the
// settings file and the command line use for them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class ChecksumKind : int {
    None = 0,
    Sum8 = 1,
    Xor8 = 2,
    Crc16Modbus = 3,
    Crc16CcittFalse = 4,
    Crc16Xmodem = 5,
    Crc32 = 6,
};
constexpr int kChecksumKindCount = 7;

enum class ByteOrder : int {
    Customary = 0, // little-endian for CRC-16/MODBUS and CRC-32, big-endian for the rest
    Little = 1,
    Big = 2,
};

// The value over the bytes; 0 for None.
uint32_t ComputeChecksum(ChecksumKind kind, const char *data, size_t size);
// Bytes the value takes on the wire: 0, 1, 2 or 4.
int ChecksumWidth(ChecksumKind kind);
// Little or Big; Customary resolved for the kind.
ByteOrder ResolveOrder(ChecksumKind kind, ByteOrder order);
// Appends the checksum of out's bytes to out; nothing for None.
void AppendChecksum(std::string &out, ChecksumKind kind, ByteOrder order);

// The same value over bytes that come in pieces.
class CChecksumState
{
public:
    explicit CChecksumState(ChecksumKind kind);
    ~CChecksumState();
    CChecksumState(const CChecksumState &) = delete;
    CChecksumState &operator=(const CChecksumState &) = delete;

    void Process(const char *data, size_t size);
    uint32_t Value() const;

private:
    struct Impl;
    Impl *m_pImpl;
};

// "none", "sum8", "xor8", "crc16-modbus", "crc16-ccitt-false", "crc16-xmodem", "crc32".
const char *ChecksumName(ChecksumKind kind);
std::optional<ChecksumKind> ChecksumFromName(std::string_view name);
// "Sum8", "CRC-16/MODBUS", ...: what the window shows.
const char *ChecksumLabel(ChecksumKind kind);
// "little", "big"; Customary has no name of its own.
std::optional<ByteOrder> ByteOrderFromName(std::string_view name);
const char *ByteOrderName(ByteOrder order);
