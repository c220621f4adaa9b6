#pragma once
// A peer on 127.0.0.1 for the benchmarks: addresses, and a sender that streams bytes to
// the one connection it accepts.
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

inline sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

inline uint16_t PortOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// Accepts one connection on 127.0.0.1, sends total bytes as fast as it can (block over
// and over; random data when it is empty), and keeps the connection open until it is
// destroyed. What comes back is left unread.
struct TcpSender {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
    std::atomic<bool> done{false};
    std::thread thread;

    explicit TcpSender(qint64 total, std::string block = {})
    {
        sockaddr_in a = Loopback(0);
        ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener, 1);
        port = PortOf(listener);
        if (block.empty()) {
            block.assign(1 << 20, '\0');
            std::mt19937 rng(1);
            for (char &c : block)
                c = char(rng());
        }
        thread = std::thread([this, total, block = std::move(block)] {
            const int s = ::accept(listener, nullptr, nullptr);
            for (qint64 sent = 0; sent < total;) {
                const ssize_t k = ::send(s, block.data(), size_t(std::min<qint64>(qint64(block.size()), total - sent)),
                                         MSG_NOSIGNAL);
                if (k <= 0)
                    break;
                sent += k;
            }
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(s);
        });
    }
    ~TcpSender()
    {
        done = true;
        thread.join();
        ::close(listener);
    }
};
