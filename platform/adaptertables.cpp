#include "platform/adaptertables.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

// Trims the newline that ends a sysfs value. A file that opens but yields no data still gives true
// with an empty text, which readNumber then rejects as not a number.
bool readText(const QString &path, QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = file.readAll().trimmed();
    return true;
}

// A decimal file value; def when the file is missing, unreadable or not a number.
long long readNumber(const QString &path, long long def = 0)
{
    QByteArray text;
    if (!readText(path, text))
        return def;
    bool ok = false;
    const long long v = text.toLongLong(&ok);
    return ok ? v : def;
}

// Saturates instead of wrapping. A speed of 10000 Mbit/s is 10000000000 bit/s and becomes
// 0xFFFFFFFF; 1000 Mbit/s fits as 1000000000; an unknown speed of -1 turns negative and becomes 0.
uint32_t clamp32(long long v)
{
    if (v < 0)
        return 0;
    return v > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(v);
}

// "aa:bb:cc" as raw bytes.
std::string parseHardwareAddress(const QByteArray &text)
{
    std::string bytes;
    // An empty text splits into one empty part, which fails the conversion, so it gives an empty
    // address too.
    for (const QByteArray &part : text.split(':')) {
        bool ok = false;
        const uint v = part.toUInt(&ok, 16);
        // One bad part voids the whole address, so a caller never gets a shortened one.
        if (!ok || v > 0xFF)
            return {};
        bytes.push_back(char(v));
    }
    return bytes;
}

// The value stays in network byte order; a null pointer or another family gives 0.
uint32_t addressOf(const sockaddr *sa)
{
    if (!sa || sa->sa_family != AF_INET)
        return 0;
    return reinterpret_cast<const sockaddr_in *>(sa)->sin_addr.s_addr;
}

std::string address6Of(const sockaddr *sa)
{
    if (!sa || sa->sa_family != AF_INET6)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, text, sizeof text);
    return text;
}

// An alias label ("eth0:1") names the interface before the colon.
std::string interfaceName(const ifaddrs *a)
{
    const std::string name = a->ifa_name ? a->ifa_name : "";
    return name.substr(0, name.find(':'));
}

} // namespace

// Several hardware types share one number. Anything unlisted, including the -1 that ReadInterface
// passes for a missing type file, becomes IF_TYPE_OTHER.
uint32_t InterfaceTypeOfArphrd(int arphrd)
{
    switch (arphrd) {
    case ARPHRD_ETHER:
    case ARPHRD_EETHER:
        return IF_TYPE_ETHERNET_CSMACD;
    case ARPHRD_LOOPBACK:
        return IF_TYPE_SOFTWARE_LOOPBACK;
    case ARPHRD_PPP:
        return IF_TYPE_PPP;
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP:
    case ARPHRD_SLIP6:
    case ARPHRD_CSLIP6:
        return IF_TYPE_SLIP;
    case ARPHRD_IEEE802:
    case ARPHRD_IEEE802_TR:
        return IF_TYPE_ISO88025_TOKENRING;
    case ARPHRD_FDDI:
        return IF_TYPE_FDDI;
    default:
        return IF_TYPE_OTHER;
    }
}

CAdapterTables::CAdapterTables(const QString &sysfsNetRoot) : m_root(sysfsNetRoot) {}

QString CAdapterTables::DefaultSysfsNetRoot()
{
    return QStringLiteral("/sys/class/net");
}

int CAdapterTables::GetIpAddrTable(std::vector<MibIpAddrRow> &rows) const
{
    rows.clear();
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return errno ? errno : EIO;
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        MibIpAddrRow row;
        row.dwAddr = addressOf(a->ifa_addr);
        row.dwMask = addressOf(a->ifa_netmask);
        if (a->ifa_flags & IFF_BROADCAST)
            row.dwBCastAddr = addressOf(a->ifa_broadaddr);
        row.dwIndex = if_nametoindex(interfaceName(a).c_str());
        rows.push_back(row);
    }
    freeifaddrs(list);
    return 0;
}

int CAdapterTables::GetIp6AddrTable(std::vector<MibIp6AddrRow> &rows) const
{
    rows.clear();
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return errno ? errno : EIO;
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET6)
            continue;
        MibIp6AddrRow row;
        const std::string name = interfaceName(a);
        row.address = address6Of(a->ifa_addr);
        if (reinterpret_cast<const sockaddr_in6 *>(a->ifa_addr)->sin6_scope_id != 0)
            row.address += '%' + name;
        row.mask = address6Of(a->ifa_netmask);
        row.dwIndex = if_nametoindex(name.c_str());
        rows.push_back(std::move(row));
    }
    freeifaddrs(list);
    return 0;
}

// Only a positive ifindex is required. Other files may be missing: numbers then fall back to 0,
// texts stay empty and the type becomes IF_TYPE_OTHER.
bool CAdapterTables::ReadInterface(const QString &name, MibIfRow &row) const
{
    const QString dir = m_root + u'/' + name + u'/';
    const long long index = readNumber(dir + QStringLiteral("ifindex"), -1);
    if (index <= 0)
        return false;
    // Clears what the caller's row held, so that a missing file cannot leave an old value behind.
    row = MibIfRow();
    row.dwIndex = uint32_t(index);
    row.dwType = InterfaceTypeOfArphrd(int(readNumber(dir + QStringLiteral("type"), -1)));
    row.dwMtu = clamp32(readNumber(dir + QStringLiteral("mtu")));
    // sysfs gives Mbit/s, -1 or nothing when unknown.
    row.dwSpeed = clamp32(readNumber(dir + QStringLiteral("speed")) * 1000000LL);
    QByteArray text;
    if (readText(dir + QStringLiteral("address"), text))
        row.bPhysAddr = parseHardwareAddress(text);
    if (readText(dir + QStringLiteral("operstate"), text))
        row.operStatus = text.toStdString();
    row.bDescr = name.toStdString();
    const QString stats = dir + QStringLiteral("statistics/");
    row.inOctets = uint64_t(readNumber(stats + QStringLiteral("rx_bytes")));
    row.outOctets = uint64_t(readNumber(stats + QStringLiteral("tx_bytes")));
    row.inPackets = uint64_t(readNumber(stats + QStringLiteral("rx_packets")));
    row.outPackets = uint64_t(readNumber(stats + QStringLiteral("tx_packets")));
    row.inErrors = uint64_t(readNumber(stats + QStringLiteral("rx_errors")));
    row.outErrors = uint64_t(readNumber(stats + QStringLiteral("tx_errors")));
    row.inDiscards = uint64_t(readNumber(stats + QStringLiteral("rx_dropped")));
    row.outDiscards = uint64_t(readNumber(stats + QStringLiteral("tx_dropped")));
    return true;
}

int CAdapterTables::GetIfTable(std::vector<MibIfRow> &rows) const
{
    rows.clear();
    const QDir dir(m_root);
    if (!dir.exists())
        return ENOENT;
    // Interfaces are links in the real sysfs and plain folders in a copied tree; files such
    // as bonding_masters have no ifindex and drop out.
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        MibIfRow row;
        if (ReadInterface(name, row))
            rows.push_back(std::move(row));
    }
    // Names come sorted, and the stable sort keeps that order among rows of equal index.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MibIfRow &a, const MibIfRow &b) { return a.dwIndex < b.dwIndex; });
    return 0;
}

// The row is both key and result: its dwIndex selects the interface, and on any error the row
// stays as it was. Each call reads every interface again.
int CAdapterTables::GetIfEntry(MibIfRow &row) const
{
    std::vector<MibIfRow> rows;
    if (const int error = GetIfTable(rows))
        return error;
    for (const MibIfRow &r : rows) {
        if (r.dwIndex == row.dwIndex) {
            row = r;
            return 0;
        }
    }
    return ENODEV;
}

std::string GetComputerName()
{
    char name[256] = {};
    // The last byte is held back and already zero, so a name cut to 255 bytes still ends properly.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string SystemErrorText(int code)
{
    char buffer[256] = {};
    // GNU strerror_r: the text may or may not be in buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    // The C library makes up a text such as "Unknown error 9999" for codes it does not know; the
    // first 13 characters give it away.
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        return {};
    return text;
}
