#pragma once
// Writes conversations as a pcapng capture that packet analysers read: what an entry sent
// and received becomes Ethernet frames with IPv4/IPv6 and TCP, UDP or ICMP headers made
// up around the recorded bytes. The writer knows no entries: its input is the abstract
// conversation and record below, so saves and live logs feed it alike. It streams to its
// device in pieces and holds no more than one small buffer.
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

struct CCaptureAddress {
    bool v6 = false;
    std::array<uint8_t, 16> bytes{}; // IPv4 in the first four, network order

    static CCaptureAddress V4(uint32_t hostOrder);
    static CCaptureAddress V6(const uint8_t (&netOrder)[16]);
};

enum class CCaptureKind { Tcp, Udp, IcmpEcho };
enum class CCaptureSide { Local, Peer };

// A connection or a datagram socket. Both addresses are of one family. Ports are unused
// for ICMP echo, whose identifier is in the recorded messages.
struct CCaptureConversation {
    CCaptureKind kind = CCaptureKind::Tcp;
    CCaptureAddress local, peer;
    uint16_t localPort = 0, peerPort = 0;
    CCaptureSide opener = CCaptureSide::Local; // who sent the SYN (TCP)
};

// Bytes the local side sent or received at one time. For ICMP echo the bytes are the
// whole ICMP message (type, code, checksum, identifier, sequence, data).
struct CCaptureRecord {
    int64_t timeUs = 0; // since the epoch
    CCaptureSide from = CCaptureSide::Local;
    QByteArrayView bytes;
};

enum class CCaptureEnd { Fin, Reset };

class CPcapngWriter
{
public:
    // TCP payload per segment: the most an IP total length (IPv4) or payload length
    // (IPv6) of 65535 leaves; longer records are cut, each piece with the record's time.
    static constexpr int kTcpSegmentV4 = 65535 - 20 - 20;
    static constexpr int kTcpSegmentV6 = 65535 - 20;

    // The device must be open for writing and stay so while the writer lives.
    explicit CPcapngWriter(QIODevice *device);
    // The descriptor stays the caller's; the writer does not close it.
    explicit CPcapngWriter(int fd);
    ~CPcapngWriter();
    CPcapngWriter(const CPcapngWriter &) = delete;
    CPcapngWriter &operator=(const CPcapngWriter &) = delete;

    // Returns the conversation's number for the calls below.
    int AddConversation(const CCaptureConversation &conversation);

    // TCP connection events; datagram conversations ignore them. Begin writes the
    // three-way handshake; End a FIN from the closing side and its ACK, or an RST.
    bool Begin(int conversation, int64_t timeUs);
    bool End(int conversation, int64_t timeUs, CCaptureEnd how, CCaptureSide by);

    bool Write(int conversation, const CCaptureRecord &record);

    // Writes out what is buffered. A live log calls it after each burst; the
    // destructor flushes too but cannot report.
    bool Flush();

    // After a failure every call returns false and this tells why.
    bool Failed() const { return !m_error.isEmpty(); }
    QString ErrorString() const { return m_error; }

private:
    struct Conv;

    bool Packet(Conv &c, int64_t timeUs, CCaptureSide from, uint8_t tcpFlags, const char *payload, size_t size,
                bool synOptions = false);
    bool Headers();
    void Append(const void *data, size_t size);
    bool Emit(const char *data, size_t size);
    void Fail(const QString &why);

    QIODevice *m_device = nullptr;
    int m_fd = -1;
    std::string m_buffer;
    std::vector<Conv> m_convs;
    bool m_headersWritten = false;
    QString m_error;
};
