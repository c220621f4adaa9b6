/*
 * Turns recorded bytes into pcapng blocks. Write, Begin and End reduce their input to single
 * packets, and Packet builds the Ethernet, IP and transport headers, sums the checksums and lays
 * the block out in m_buffer. The buffer leaves through Emit when it reaches kBufferSize, when a
 * large payload bypasses it, or on Flush. The sequence numbers in Conv link the calls, so the
 * events and records of a TCP conversation must arrive in the order they happened. The first
 * failure is kept in m_error, and the calls that write stop there afterwards.
 */
#include "history/pcapngwriter.h"

#include <QCoreApplication>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t kBufferSize = size_t(256) << 10;
// Payloads from this size on go to the device straight from the record, not through
// the buffer: a copy of every byte would cost as much as the write.
constexpr size_t kDirectPayload = size_t(16) << 10;

constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescription = 1;
constexpr uint32_t kEnhancedPacket = 6;
constexpr uint16_t kLinkEthernet = 1;

constexpr uint8_t kTcpFin = 0x01, kTcpSyn = 0x02, kTcpRst = 0x04, kTcpPsh = 0x08, kTcpAck = 0x10;
constexpr uint8_t kWindowShift = 14;
constexpr uint8_t kProtoIcmp = 1, kProtoTcp = 6, kProtoUdp = 17, kProtoIcmp6 = 58;

constexpr int kEthernetLength = 14;
// IPv4's total length counts its own 20-byte header, IPv6's payload length does not, hence two
// ceilings under the same 16-bit field.
constexpr size_t kMaxIpPayloadV4 = 65535 - 20, kMaxIpPayloadV6 = 65535;

// Locally administered unicast addresses, one per side.
constexpr uint8_t kMacLocal[6] = {0x02, 0x4C, 0x58, 0x00, 0x00, 0x01};
constexpr uint8_t kMacPeer[6] = {0x02, 0x4C, 0x58, 0x00, 0x00, 0x02};

void Put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void Put32(uint8_t *p, uint32_t v)
{
    Put16(p, uint16_t(v >> 16));
    Put16(p + 2, uint16_t(v));
}

// The ones' complement sum of RFC 1071 over native-order words, unfolded: the sum does not
// depend on the byte order as long as each range starts at an even offset of the whole,
// and its complement stored in native order is the checksum in network order.
uint64_t Sum(const void *data, size_t size)
{
    // Packet passes a null payload with size 0 for bare TCP segments, and memcpy must not be given
    // a null pointer even for no bytes.
    if (!size)
        return 0;
    const auto *p = static_cast<const unsigned char *>(data);
    uint64_t a = 0, b = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint32_t w[2];
        std::memcpy(w, p + i, 8);
        a += w[0];
        b += w[1];
    }
    if (i + 4 <= size) {
        uint32_t w;
        std::memcpy(&w, p + i, 4);
        a += w;
        i += 4;
    }
    // At most three bytes are left. Copied to the front of a zeroed word they count as if padded
    // with zeros at the end, which is what the checksum asks for an odd length.
    uint32_t rest = 0;
    std::memcpy(&rest, p + i, size - i);
    return a + b + rest;
}

uint16_t Fold(uint64_t sum)
{
    // One round can carry again, so it repeats: 0x2FFFF gives 0xFFFF + 2 = 0x10001, then 0x0001 +
    // 1 = 2, and the result is 0xFFFD.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// Shifts the value out low byte first, so the file is little-endian on whatever host. T also sets
// the width of the field, which is why callers cast their constants.
template<typename T>
void AppendLe(std::string &out, T v)
{
    char b[sizeof v];
    for (size_t i = 0; i < sizeof v; ++i)
        b[i] = char(uint64_t(v) >> (8 * i));
    out.append(b, sizeof v);
}

} // namespace

CCaptureAddress CCaptureAddress::V4(uint32_t hostOrder)
{
    CCaptureAddress a;
    Put32(a.bytes.data(), hostOrder);
    return a;
}

CCaptureAddress CCaptureAddress::V6(const uint8_t (&netOrder)[16])
{
    CCaptureAddress a;
    a.v6 = true;
    std::memcpy(a.bytes.data(), netOrder, 16);
    return a;
}

struct CPcapngWriter::Conv {
    CCaptureConversation c;
    // Initial sequence numbers, indexed by int(CCaptureSide): 0 is Local, 1 is Peer.
    uint32_t isn[2] = {};
    uint32_t next[2] = {}; // the next sequence number each side sends
    uint16_t ipId = 0;
    bool begun = false;
};

CPcapngWriter::CPcapngWriter(QIODevice *device) : m_device(device)
{
    m_buffer.reserve(kBufferSize + 256);
}

CPcapngWriter::CPcapngWriter(int fd) : m_fd(fd)
{
    m_buffer.reserve(kBufferSize + 256);
}

CPcapngWriter::~CPcapngWriter()
{
    Flush();
}

int CPcapngWriter::AddConversation(const CCaptureConversation &conversation)
{
    Conv conv;
    conv.c = conversation;
    const auto id = uint32_t(m_convs.size());
    // Fixed per conversation so that a capture written twice reads the same.
    conv.isn[0] = 0x4C580000u + (id << 20);
    conv.isn[1] = 0x70000000u + (id << 20);
    // One past the initial number, as if a handshake had passed, so that records can be written
    // without a Begin.
    conv.next[0] = conv.isn[0] + 1;
    conv.next[1] = conv.isn[1] + 1;
    m_convs.push_back(conv);
    return int(id);
}

bool CPcapngWriter::Begin(int conversation, int64_t timeUs)
{
    if (Failed())
        return false;
    Conv &c = m_convs.at(size_t(conversation));
    if (c.c.kind != CCaptureKind::Tcp)
        return true;
    const CCaptureSide o = c.c.opener;
    const CCaptureSide x = o == CCaptureSide::Local ? CCaptureSide::Peer : CCaptureSide::Local;
    // A connection begun again gets sequence numbers of its own, past the last ones, or
    // its SYN would read as a retransmission of the first.
    if (c.begun) {
        c.isn[0] = c.next[0] + 0x01000000u;
        c.isn[1] = c.next[1] + 0x01000000u;
    }
    c.begun = true;
    const int oi = int(o), xi = int(x);
    // A SYN carries the initial number itself and takes up one sequence number, so each side's
    // next moves on only after its packet is out. With initial numbers 100 for the opener and 500
    // for the other side, the packets are seq 100, then seq 500 ack 101, then seq 101 ack 501.
    c.next[oi] = c.isn[oi];
    c.next[xi] = c.isn[xi];
    if (!Packet(c, timeUs, o, kTcpSyn, nullptr, 0, true))
        return false;
    c.next[oi] = c.isn[oi] + 1;
    if (!Packet(c, timeUs, x, kTcpSyn | kTcpAck, nullptr, 0, true))
        return false;
    c.next[xi] = c.isn[xi] + 1;
    return Packet(c, timeUs, o, kTcpAck, nullptr, 0);
}

bool CPcapngWriter::End(int conversation, int64_t timeUs, CCaptureEnd how, CCaptureSide by)
{
    if (Failed())
        return false;
    Conv &c = m_convs.at(size_t(conversation));
    if (c.c.kind != CCaptureKind::Tcp)
        return true;
    // A reset is not answered, so it is a single packet and no sequence number moves.
    if (how == CCaptureEnd::Reset)
        return Packet(c, timeUs, by, kTcpRst | kTcpAck, nullptr, 0);
    if (!Packet(c, timeUs, by, kTcpFin | kTcpAck, nullptr, 0))
        return false;
    // The FIN counts as one sequence number, so the ACK that follows must acknowledge one past it.
    ++c.next[int(by)];
    return Packet(c, timeUs, by == CCaptureSide::Local ? CCaptureSide::Peer : CCaptureSide::Local, kTcpAck, nullptr, 0);
}

bool CPcapngWriter::Write(int conversation, const CCaptureRecord &record)
{
    if (Failed())
        return false;
    Conv &c = m_convs.at(size_t(conversation));
    const char *data = record.bytes.data();
    const auto size = size_t(record.bytes.size());
    const bool v6 = c.c.local.v6;
    if (c.c.kind == CCaptureKind::Tcp) {
        const size_t segment = size_t(v6 ? kTcpSegmentV6 : kTcpSegmentV4);
        // An IPv4 record of 150000 bytes goes out as 65495, 65495 and 19010. An empty record
        // writes no packet and still succeeds.
        for (size_t pos = 0; pos < size; pos += segment) {
            const size_t n = std::min(segment, size - pos);
            if (!Packet(c, record.timeUs, record.from, kTcpPsh | kTcpAck, data + pos, n))
                return false;
            // Moved only after the packet is out, since Packet stamps the current number; the
            // other side's next packet acknowledges the new one. The uint32_t wraps as TCP
            // sequence numbers do.
            c.next[int(record.from)] += uint32_t(n);
        }
        return true;
    }
    // UDP spends 8 bytes of the room on its header, leaving 65507 over IPv4 and 65527 over IPv6;
    // an ICMP message brings its own header and may use it all. Datagrams are not cut, so a larger
    // one fails the writer and ends the capture.
    const size_t limit = (v6 ? kMaxIpPayloadV6 : kMaxIpPayloadV4) - (c.c.kind == CCaptureKind::Udp ? 8 : 0);
    if (size > limit) {
        Fail(QCoreApplication::translate("CPcapngWriter", "%1 バイトのデータグラムは IP パケットに収まりません。").arg(size));
        return false;
    }
    if (c.c.kind == CCaptureKind::IcmpEcho && size >= 4) {
        // The socket leaves the checksum to the kernel (always so for ICMPv6, whose sum
        // covers the addresses): write what the wire carried.
        std::string message(data, size);
        message[2] = message[3] = 0;
        uint64_t sum = Sum(message.data(), size);
        if (v6) {
            uint8_t pseudo[40] = {};
            const bool local = record.from == CCaptureSide::Local;
            std::memcpy(pseudo, (local ? c.c.local : c.c.peer).bytes.data(), 16);
            std::memcpy(pseudo + 16, (local ? c.c.peer : c.c.local).bytes.data(), 16);
            Put32(pseudo + 32, uint32_t(size));
            pseudo[39] = kProtoIcmp6;
            sum += Sum(pseudo, sizeof pseudo);
        }
        const uint16_t check = Fold(sum);
        std::memcpy(message.data() + 2, &check, 2);
        return Packet(c, record.timeUs, record.from, 0, message.data(), size);
    }
    return Packet(c, record.timeUs, record.from, 0, data, size);
}

// Writes one enhanced packet block around payload. The callers must have bounded size, because the
// 16-bit length fields are cast without a check. Sequence numbers are read here but moved by the
// callers.
bool CPcapngWriter::Packet(Conv &c, int64_t timeUs, CCaptureSide from, uint8_t tcpFlags, const char *payload,
                           size_t size, bool synOptions)
{
    if (!Headers())
        return false;
    const CCaptureConversation &cv = c.c;
    const bool local = from == CCaptureSide::Local;
    const CCaptureAddress &src = local ? cv.local : cv.peer;
    const CCaptureAddress &dst = local ? cv.peer : cv.local;
    const uint16_t srcPort = local ? cv.localPort : cv.peerPort;
    const uint16_t dstPort = local ? cv.peerPort : cv.localPort;
    const bool v6 = src.v6;

    uint8_t proto = kProtoUdp;
    size_t l4Header = 8;
    if (cv.kind == CCaptureKind::Tcp) {
        proto = kProtoTcp;
        l4Header = synOptions ? 28 : 20;
    } else if (cv.kind == CCaptureKind::IcmpEcho) {
        proto = v6 ? kProtoIcmp6 : kProtoIcmp;
        // The recorded message already holds the ICMP header, so no transport header is made.
        l4Header = 0;
    }
    const size_t ipHeader = v6 ? 40 : 20;
    const size_t l4Length = l4Header + size;

    // Room for the largest case, IPv6 with TCP options. The zeros matter: a checksum field must be
    // zero while its header is summed, and fields not set below are sent as zero.
    uint8_t h[kEthernetLength + 40 + 28] = {};
    std::memcpy(h, local ? kMacPeer : kMacLocal, 6);
    std::memcpy(h + 6, local ? kMacLocal : kMacPeer, 6);
    Put16(h + 12, v6 ? 0x86DD : 0x0800);
    uint8_t *ip = h + kEthernetLength;
    if (v6) {
        ip[0] = 0x60;
        Put16(ip + 4, uint16_t(l4Length));
        ip[6] = proto;
        ip[7] = 64;
        std::memcpy(ip + 8, src.bytes.data(), 16);
        std::memcpy(ip + 24, dst.bytes.data(), 16);
    } else {
        ip[0] = 0x45;
        Put16(ip + 2, uint16_t(20 + l4Length));
        Put16(ip + 4, c.ipId++);
        ip[6] = 0x40; // don't fragment
        ip[8] = 64;
        ip[9] = proto;
        std::memcpy(ip + 12, src.bytes.data(), 4);
        std::memcpy(ip + 16, dst.bytes.data(), 4);
        const uint16_t check = Fold(Sum(ip, 20));
        std::memcpy(ip + 10, &check, 2);
    }

    uint8_t *l4 = ip + ipHeader;
    if (l4Header) {
        Put16(l4, srcPort);
        Put16(l4 + 2, dstPort);
        int checkAt = 6;
        if (proto == kProtoTcp) {
            const int fi = int(from), oi = 1 - fi;
            Put32(l4 + 4, c.next[fi]);
            Put32(l4 + 8, (tcpFlags & kTcpAck) ? c.next[oi] : 0);
            // Header length in 32-bit words, in the high four bits: 20 bytes give 0x50, 28 give
            // 0x70.
            l4[12] = uint8_t((l4Header / 4) << 4);
            l4[13] = tcpFlags;
            Put16(l4 + 14, 0xFFFF); // scaled by the shift the handshake offers
            checkAt = 16;
            if (synOptions) {
                l4[20] = 2; // maximum segment size
                l4[21] = 4;
                Put16(l4 + 22, uint16_t(v6 ? kTcpSegmentV6 : kTcpSegmentV4));
                l4[24] = 1; // no-operation
                l4[25] = 3; // window scale
                l4[26] = 3;
                l4[27] = kWindowShift;
            }
        } else {
            Put16(l4 + 4, uint16_t(l4Length));
        }
        uint8_t pseudo[40] = {};
        size_t pseudoLength;
        if (v6) {
            std::memcpy(pseudo, src.bytes.data(), 16);
            std::memcpy(pseudo + 16, dst.bytes.data(), 16);
            Put32(pseudo + 32, uint32_t(l4Length));
            pseudo[39] = proto;
            pseudoLength = 40;
        } else {
            std::memcpy(pseudo, src.bytes.data(), 4);
            std::memcpy(pseudo + 4, dst.bytes.data(), 4);
            pseudo[9] = proto;
            Put16(pseudo + 10, uint16_t(l4Length));
            pseudoLength = 12;
        }
        // The pseudo-header is summed but not written. The three parts can be summed apart because
        // the first two have even lengths; only the payload may be odd, and it comes last.
        uint16_t check = Fold(Sum(pseudo, pseudoLength) + Sum(l4, l4Header) + Sum(payload, size));
        if (proto == kProtoUdp && check == 0)
            check = 0xFFFF; // zero would mean "no checksum"
        std::memcpy(l4 + checkAt, &check, 2);
    }

    const size_t headers = kEthernetLength + ipHeader + l4Header;
    const size_t frame = headers + size;
    // The block is padded to 4 bytes, while the two length fields keep the true frame size. A
    // 5-byte UDP payload over IPv4 makes a 47-byte frame, 48 padded, and a total of 28 + 48 + 4 =
    // 80: 28 for the fields before the frame, 4 for the repeated total.
    const size_t padded = (frame + 3) & ~size_t(3);
    const auto total = uint32_t(28 + padded + 4);
    AppendLe(m_buffer, kEnhancedPacket);
    AppendLe(m_buffer, total);
    AppendLe(m_buffer, uint32_t(0)); // the one Ethernet interface
    const auto stamp = uint64_t(timeUs);
    AppendLe(m_buffer, uint32_t(stamp >> 32));
    AppendLe(m_buffer, uint32_t(stamp));
    AppendLe(m_buffer, uint32_t(frame));
    AppendLe(m_buffer, uint32_t(frame));
    Append(h, headers);
    if (size >= kDirectPayload) {
        // What is buffered, this block's headers included, must reach the device before the
        // payload. The padding and the closing total then go into the emptied buffer, so the block
        // is complete on the device only after a later flush.
        if (!Emit(m_buffer.data(), m_buffer.size()) || !Emit(payload, size))
            return false;
        m_buffer.clear();
    } else if (size) {
        Append(payload, size);
    }
    static const char zeros[4] = {};
    Append(zeros, padded - frame);
    AppendLe(m_buffer, total);
    if (m_buffer.size() >= kBufferSize)
        return Flush();
    return true;
}

// The section header and the interface description go out before the first packet.
bool CPcapngWriter::Headers()
{
    if (m_headersWritten)
        return true;
    m_headersWritten = true;
    AppendLe(m_buffer, kSectionHeader);
    AppendLe(m_buffer, uint32_t(28));
    AppendLe(m_buffer, uint32_t(0x1A2B3C4D));
    AppendLe(m_buffer, uint16_t(1));
    AppendLe(m_buffer, uint16_t(0));
    AppendLe(m_buffer, uint64_t(-1)); // section length not given: the writer streams
    AppendLe(m_buffer, uint32_t(28));
    // No options: time stamps in microseconds are the default resolution.
    AppendLe(m_buffer, kInterfaceDescription);
    AppendLe(m_buffer, uint32_t(20));
    AppendLe(m_buffer, kLinkEthernet);
    AppendLe(m_buffer, uint16_t(0));
    AppendLe(m_buffer, uint32_t(0)); // no snapshot length limit
    AppendLe(m_buffer, uint32_t(20));
    return true;
}

void CPcapngWriter::Append(const void *data, size_t size)
{
    m_buffer.append(static_cast<const char *>(data), size);
}

bool CPcapngWriter::Flush()
{
    if (Failed())
        return false;
    // With no packet written this still puts the headers out, so even a writer that was given
    // nothing leaves an empty capture, not an empty file.
    Headers();
    const bool ok = Emit(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return ok;
}

bool CPcapngWriter::Emit(const char *data, size_t size)
{
    // One write may take fewer bytes than offered, so the rest is offered again until none is
    // left.
    while (size) {
        qint64 n;
        if (m_device) {
            n = m_device->write(data, qint64(size));
            if (n <= 0) {
                Fail(m_device->errorString());
                return false;
            }
        } else {
            n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A return of zero sets no errno, so it is reported as a full disk.
                Fail(qt_error_string(n < 0 ? errno : ENOSPC));
                return false;
            }
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

void CPcapngWriter::Fail(const QString &why)
{
    if (!Failed())
        m_error = QCoreApplication::translate("CPcapngWriter", "キャプチャを書き出せません。\n\n%1").arg(why);
}
