#pragma once
// One ICMP echo request at a time and the running statistics of a ping test. No I/O:
// the ping dialog sends RequestBytes() and the receive path calls RecordReply().
#include <cstdint>

// Hand-over between the ping dialog and the receive path.
enum PingState : int {
    Idle = 0,     // nothing outstanding; the dialog may send the next request
    Waiting = 1,  // sent; the next datagram received counts as the reply
    Answered = 2, // a reply was recorded and waits for the dialog to report it
};

class CPingEngine
{
public:
    static constexpr int kHeaderSize = 8;
    static constexpr int kMaxDataSize = 1024;
    static constexpr int kNoMinimum = 2147483647;

    CPingEngine();
    virtual ~CPingEngine();

    // Builds the next echo request (dataSize 0..kMaxDataSize, the caller's duty); returns 0.
    // An ICMPv6 request has type 128 and its checksum left 0: it covers the IPv6
    // addresses, so the system fills it in.
    int BuildRequest(int dataSize, bool icmp6 = false);
    const unsigned char *RequestBytes() const { return m_request; }
    int RequestLength() const { return m_requestLength; }
    int DataSize() const { return m_dataSize; }
    uint16_t SequenceCounter() const { return m_sequence; }

    void ResetStatistics();
    void MarkSent();
    void MarkSent(uint32_t now);
    // Records one reply measured against the send time; a negative time changes nothing.
    void RecordReply();
    void RecordReply(uint32_t now);
    void RecordTimeout();

    PingState State() const { return m_state; }
    void SetState(PingState state) { m_state = state; }
    void SetTtl(int ttl) { m_ttl = ttl; }

    uint32_t SendTime() const { return m_sendTime; }
    int Attempts() const { return m_attempts; }
    int Timeouts() const { return m_timeouts; }
    int Replies() const { return m_attempts - m_timeouts; }
    int LastTime() const { return m_lastTime; }
    int MinTime() const { return m_minTime; }
    int MaxTime() const { return m_maxTime; }
    int TotalTime() const { return m_totalTime; }
    double Average() const { return m_average; }
    int Ttl() const { return m_ttl; }

    // RFC 1071 checksum as a little-endian machine computes it; store it little-endian.
    static uint16_t InternetChecksum(const unsigned char *data, int length);

private:
    uint16_t m_sequence = 0;
    unsigned char m_request[kHeaderSize + kMaxDataSize] = {};
    int m_dataSize = 32;
    int m_requestLength = 40;
    PingState m_state = Idle;
    uint32_t m_sendTime = 0;
    int m_attempts = 0;
    int m_timeouts = 0;
    int m_lastTime = 0;
    int m_minTime = kNoMinimum;
    int m_maxTime = 0;
    int m_totalTime = 0;
    double m_average = 0.0;
    int m_ttl = 0;
};
