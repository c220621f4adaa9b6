/*
 * Takes in a burst of datagrams with a single recvmmsg call and keeps them until the next one.
 * Read points each message header at its own slot in fixed arrays, then turns the control messages
 * that came along into arrival times and a drop count. The accessors index those same slots, so an
 * index has meaning only below the count Read last returned. EnableDatagramTimestamps has to be
 * called on the socket for the kernel to attach the control messages.
 */
#include "platform/datagrambatch.h"

#include "platform/hostaddress.h"

#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

struct CDatagramBatch::Parts {
    // 64 slots of 65536 bytes come to 4 MiB, allocated once per batch object and reused by each
    // Read.
    std::vector<char> buffer = std::vector<char>(size_t(kMaxDatagrams) * kDatagramSize);
    mmsghdr headers[kMaxDatagrams] = {};
    iovec iov[kMaxDatagrams] = {};
    sockaddr_storage from[kMaxDatagrams] = {};
    alignas(cmsghdr) char control[kMaxDatagrams][CMSG_SPACE(sizeof(timeval)) + CMSG_SPACE(sizeof(uint32_t))] = {};
};

CDatagramBatch::CDatagramBatch() : m_parts(std::make_unique<Parts>()) {}
CDatagramBatch::~CDatagramBatch() = default;

void EnableDatagramTimestamps(int fd)
{
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
}

int CDatagramBatch::Read(int fd, int max)
{
    m_count = 0;
    m_dropped = -1;
    Parts &p = *m_parts;
    max = std::clamp(max, 1, kMaxDatagrams);
    for (int i = 0; i < max; ++i) {
        p.iov[i] = iovec{p.buffer.data() + size_t(i) * kDatagramSize, size_t(kDatagramSize)};
        msghdr &h = p.headers[i].msg_hdr;
        // The kernel writes the name length, control length and flags back into the header, so it
        // is rebuilt before every call.
        h = msghdr{};
        h.msg_name = &p.from[i];
        h.msg_namelen = sizeof(sockaddr_storage);
        h.msg_iov = &p.iov[i];
        h.msg_iovlen = 1;
        h.msg_control = p.control[i];
        h.msg_controllen = sizeof p.control[i];
        p.headers[i].msg_len = 0;
    }
    const int n = recvmmsg(fd, p.headers, unsigned(max), MSG_DONTWAIT, nullptr);
    if (n < 0)
        return -1;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowUs = int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    for (int i = 0; i < n; ++i) {
        m_timeUs[i] = nowUs;
        msghdr &h = p.headers[i].msg_hdr;
        for (cmsghdr *c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMP) {
                timeval tv{};
                std::memcpy(&tv, CMSG_DATA(c), sizeof tv);
                m_timeUs[i] = int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
                uint32_t dropped = 0;
                std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
                // 64 bits hold the whole uint32_t range beside -1.
                m_dropped = std::max<int64_t>(m_dropped, dropped);
            }
        }
    }
    m_count = n;
    return n;
}

const char *CDatagramBatch::Data(int i) const { return m_parts->buffer.data() + size_t(i) * kDatagramSize; }
int CDatagramBatch::Length(int i) const { return int(m_parts->headers[i].msg_len); }

std::string CDatagramBatch::SenderText(int i) const
{
    std::string text;
    unsigned port = 0;
    const auto *address = reinterpret_cast<const sockaddr *>(&m_parts->from[i]);
    if (!SocketAddressText(address, &text, &port))
        return std::string();
    // Brackets keep the port apart from an address with colons: "::1" and port 53 give "[::1]:53".
    if (text.find(':') != std::string::npos)
        text = '[' + text + ']';
    return text + ':' + std::to_string(port);
}

const sockaddr_storage &CDatagramBatch::Sender(int i) const { return m_parts->from[i]; }
