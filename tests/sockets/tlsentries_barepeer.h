#pragma once
// A TLS peer on OpenSSL itself, in a thread of its own, that can send close_notify first
// and wait for the answer: the openssl command sends its own and leaves at once.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class BareClosingPeer
{
public:
    // Blocking reads and writes give up after this, so a missing answer fails, not hangs.
    static constexpr int kWaitMs = 20000;

    // How a peer that ends first ends, when told to.
    enum class Ending { CloseNotify, BrokenRecord, BareClose };

    // closeFirst: the peer ends as ending says when told to; after close_notify it waits
    // for the other side's, after a broken record for the other side to go. Else it
    // waits for the other side to close.
    explicit BareClosingPeer(bool closeFirst, Ending ending = Ending::CloseNotify)
        : m_bCloseFirst(closeFirst), m_ending(ending)
    {
    }

    // As a client: connects to 127.0.0.1:port. maxVersion: TLS1_2_VERSION or TLS1_3_VERSION.
    void StartClient(unsigned port, int maxVersion)
    {
        m_thread = std::thread([this, port, maxVersion] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                Finish(fd, "connect failed");
                return;
            }
            Run(fd, SSL_CTX_new(TLS_client_method()), maxVersion);
        });
    }

    // As a server: listens on 127.0.0.1 (Port() tells where) and takes one connection.
    bool StartServer(const std::string &certFile, const std::string &keyFile, int maxVersion)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_nPort = ntohs(address.sin_port);
        SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(ctx);
            return false;
        }
        m_thread = std::thread([this, ctx, maxVersion] {
            pollfd p {m_listener, POLLIN, 0};
            const int fd = ::poll(&p, 1, kWaitMs) == 1 ? ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
            if (fd < 0) {
                SSL_CTX_free(ctx);
                Finish(-1, "nothing connected");
                return;
            }
            Run(fd, ctx, maxVersion);
        });
        return true;
    }

    unsigned Port() const { return m_nPort; }
    // Sends close_notify once the test has seen the connection settle.
    void Close() { m_bGo = true; }
    bool Done() const { return m_bDone; }
    // Set once Done(): "clean" when the other side's close_notify came, before or after
    // the peer's own.
    std::string Outcome() const { return m_bDone ? m_strOutcome : std::string(); }

    ~BareClosingPeer()
    {
        m_bGo = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

private:
    void Run(int fd, SSL_CTX *ctx, int maxVersion)
    {
        timeval timeout {kWaitMs / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        SSL_CTX_set_max_proto_version(ctx, maxVersion);
        SSL *ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        std::string outcome = "clean";
        static const char hello[] = "before close\n";
        char byte = 0;
        if ((SSL_is_server(ssl) ? SSL_accept(ssl) : SSL_connect(ssl)) != 1) {
            outcome = "handshake failed";
        } else if (SSL_write(ssl, hello, sizeof hello - 1) != int(sizeof hello - 1)) {
            outcome = "write failed";
        } else if (!m_bCloseFirst) {
            const int r = SSL_read(ssl, &byte, 1);
            if (r > 0 || SSL_get_error(ssl, r) != SSL_ERROR_ZERO_RETURN)
                outcome = r > 0 ? "data instead of close_notify" : "no close_notify: " + Reason();
        } else if (!WaitForGo()) {
            outcome = "never told to close";
        } else if (m_ending == Ending::BareClose) {
            outcome = "closed bare";
        } else if (m_ending == Ending::BrokenRecord) {
            // An application-data record no key opens.
            static const char record[] = "\x17\x03\x03\x00\x20" "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
            outcome = ::send(fd, record, sizeof record - 1, MSG_NOSIGNAL) == ssize_t(sizeof record - 1)
                ? "record sent"
                : "record not sent";
            while (::recv(fd, &byte, 1, 0) > 0) {
            }
        } else if (SSL_shutdown(ssl) != 0) {
            outcome = "close_notify not sent";
        } else if (SSL_shutdown(ssl) != 1) {
            outcome = "no answer: " + Reason();
        }
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        Finish(fd, outcome);
    }

    static std::string Reason()
    {
        const char *reason = ERR_reason_error_string(ERR_peek_last_error());
        return reason ? reason : "the stream ended";
    }

    bool WaitForGo() const
    {
        for (int waited = 0; waited < kWaitMs && !m_bGo; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_bGo;
    }

    void Finish(int fd, const std::string &outcome)
    {
        if (fd >= 0)
            ::close(fd);
        m_strOutcome = outcome;
        m_bDone = true;
    }

    const bool m_bCloseFirst;
    const Ending m_ending;
    std::thread m_thread;
    int m_listener = -1;
    unsigned m_nPort = 0;
    std::atomic<bool> m_bGo {false};
    std::atomic<bool> m_bDone {false};
    std::string m_strOutcome;
};

// Many TLS clients on threads of their own, let go together against 127.0.0.1:port; each
// that completes its handshake says so with one byte and keeps its connection until the
// burst is destroyed. A client gives up after kGiveUpS, its connect included.
class TlsClientBurst
{
public:
    static constexpr int kGiveUpS = 15;

    TlsClientBurst(unsigned port, int count) : m_nCount(count)
    {
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_NONE, nullptr);
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, port] {
                while (!m_bGo)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                Client(port);
            });
        m_bGo = true;
    }
    ~TlsClientBurst()
    {
        m_bRelease = true;
        for (std::thread &t : m_threads)
            t.join();
        SSL_CTX_free(m_ctx);
    }
    bool Done() const { return m_nFinished == m_nCount; }
    int Served() const { return m_nServed; }

private:
    void Client(unsigned port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval timeout {kGiveUpS, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        SSL *ssl = nullptr;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, fd);
            if (SSL_connect(ssl) == 1 && SSL_write(ssl, "x", 1) == 1)
                ++m_nServed;
        }
        ++m_nFinished;
        while (!m_bRelease)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SSL_free(ssl);
        ::close(fd);
    }

    const int m_nCount;
    SSL_CTX *m_ctx = SSL_CTX_new(TLS_client_method());
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_bGo {false};
    std::atomic<bool> m_bRelease {false};
    std::atomic<int> m_nFinished {0};
    std::atomic<int> m_nServed {0};
};
