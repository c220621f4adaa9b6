#pragma once
// Datagrams read together in one call (recvmmsg), each with its sender and the time the
// kernel took it in: one wake-up of the event loop takes in a whole burst.
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>

class CDatagramBatch
{
public:
    static constexpr int kMaxDatagrams = 64;
    static constexpr int kDatagramSize = 65536; // a datagram must be read whole

    CDatagramBatch();
    ~CDatagramBatch();
    CDatagramBatch(const CDatagramBatch &) = delete;
    CDatagramBatch &operator=(const CDatagramBatch &) = delete;

    // Reads what is waiting on fd, at most max datagrams; the count, or -1 with errno
    // set (EAGAIN when nothing waits).
    int Read(int fd, int max = kMaxDatagrams);
    int Count() const { return m_count; }
    const char *Data(int i) const;
    int Length(int i) const;
    // Microseconds since the epoch; the time of the call where the kernel gave none.
    int64_t TimeUs(int i) const { return m_timeUs[i]; }
    // "ADDRESS:PORT" of the sender ("[ADDRESS]:PORT" for IPv6).
    std::string SenderText(int i) const;
    const sockaddr_storage &Sender(int i) const;
    // The kernel's count of datagrams it dropped on the socket for want of room, as the
    // latest datagram of the batch that carried it says; -1 when none did.
    int64_t Dropped() const { return m_dropped; }

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    int m_count = 0;
    int64_t m_dropped = -1;
    int64_t m_timeUs[kMaxDatagrams] = {};
};

// Asks the kernel to stamp each datagram of fd with its arrival time and with how many
// datagrams it has dropped on fd so far.
void EnableDatagramTimestamps(int fd);
