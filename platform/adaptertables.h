#pragma once
// The machine's network interface table and IPv4 and IPv6 address tables, read from getifaddrs and
// from sysfs (/sys/class/net/NAME/...). Reads answer 0 or an errno value.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// Standard interface type numbers.
enum : uint32_t {
    IF_TYPE_OTHER = 1,
    IF_TYPE_ETHERNET_CSMACD = 6,
    IF_TYPE_ISO88025_TOKENRING = 9,
    IF_TYPE_FDDI = 15,
    IF_TYPE_PPP = 23,
    IF_TYPE_SOFTWARE_LOOPBACK = 24,
    IF_TYPE_SLIP = 28,
};

// One IPv4 address; addresses in network byte order.
struct MibIpAddrRow {
    uint32_t dwAddr = 0;
    uint32_t dwIndex = 0;
    uint32_t dwMask = 0;
    uint32_t dwBCastAddr = 0; // the interface's broadcast address; 0 when it has none
};

// One IPv6 address, as text; a link-local one carries its zone ("fe80::1%eth0").
struct MibIp6AddrRow {
    std::string address;
    uint32_t dwIndex = 0;
    std::string mask; // the prefix as an address, "ffff:ffff:ffff:ffff::" for a /64
};

// One network interface.
struct MibIfRow {
    uint32_t dwIndex = 0;
    uint32_t dwType = 0;
    uint32_t dwMtu = 0;
    uint32_t dwSpeed = 0;      // bits per second, saturated at 32 bits; 0 when unknown
    std::string bPhysAddr;     // raw bytes of the hardware address
    std::string bDescr;        // the interface name
    std::string operStatus;    // "up", "down", "unknown", ...
    uint64_t inOctets = 0;
    uint64_t outOctets = 0;
    uint64_t inPackets = 0;
    uint64_t outPackets = 0;
    uint64_t inErrors = 0;
    uint64_t outErrors = 0;
    uint64_t inDiscards = 0;
    uint64_t outDiscards = 0;
};

// The interface type number of a Linux ARPHRD_* hardware type.
uint32_t InterfaceTypeOfArphrd(int arphrd);

class CAdapterTables
{
public:
    // sysfsNetRoot: the directory holding one folder per interface. The address table
    // always comes from the calling process's network namespace.
    explicit CAdapterTables(const QString &sysfsNetRoot = DefaultSysfsNetRoot());

    static QString DefaultSysfsNetRoot();
    const QString &SysfsNetRoot() const { return m_root; }

    // Every IPv4 address, in the system's order.
    int GetIpAddrTable(std::vector<MibIpAddrRow> &rows) const;
    // Every IPv6 address, in the system's order.
    int GetIp6AddrTable(std::vector<MibIp6AddrRow> &rows) const;
    // Every interface, by ascending index.
    int GetIfTable(std::vector<MibIfRow> &rows) const;
    // The interface whose index is row.dwIndex.
    int GetIfEntry(MibIfRow &row) const;

private:
    bool ReadInterface(const QString &name, MibIfRow &row) const;

    QString m_root;
};

// The computer's host name (at most 255 bytes).
std::string GetComputerName();

// The system's message text for an errno value; empty when it has none.
std::string SystemErrorText(int code);
