#include "tools/pingengine.h"

#include "platform/tickcount.h"

#include <cstring>
#include <unistd.h>

CPingEngine::CPingEngine() = default;

CPingEngine::~CPingEngine() = default;

uint16_t CPingEngine::InternetChecksum(const unsigned char *data, int length)
{
    uint32_t sum = 0;
    int i = 0;
    for (; i + 1 < length; i += 2)
        sum += uint32_t(data[i]) | (uint32_t(data[i + 1]) << 8);
    if (i < length)
        sum += data[i]; // odd length: the last byte is a word's low byte
    // One fold can carry again, hence the loop: 0x2FFFE gives 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

int CPingEngine::BuildRequest(int dataSize, bool icmp6)
{
    // Out-of-range sizes are the caller's fault; never write past the buffer for them.
    m_dataSize = dataSize < 0 ? 0 : dataSize > kMaxDataSize ? kMaxDataSize : dataSize;
    dataSize = m_dataSize;
    m_requestLength = dataSize + kHeaderSize;
    std::memset(m_request, 0, sizeof m_request);
    m_request[0] = icmp6 ? 128 : 8; // echo request
    m_request[1] = 0;
    const auto id = uint16_t(getpid());
    m_request[4] = uint8_t(id);
    m_request[5] = uint8_t(id >> 8);
    m_request[6] = uint8_t(m_sequence);
    m_request[7] = uint8_t(m_sequence >> 8);
    ++m_sequence;
    for (int i = 0; i < dataSize; ++i)
        m_request[kHeaderSize + i] = uint8_t(0x61 + i % 23);
    if (icmp6)
        return 0;
    const uint16_t sum = InternetChecksum(m_request, m_requestLength);
    m_request[2] = uint8_t(sum);
    m_request[3] = uint8_t(sum >> 8);
    return 0;
}

void CPingEngine::ResetStatistics()
{
    m_attempts = 0;
    m_timeouts = 0;
    m_lastTime = 0;
    m_minTime = kNoMinimum;
    m_maxTime = 0;
    m_totalTime = 0;
    m_average = 0.0;
}

void CPingEngine::MarkSent()
{
    MarkSent(GetTickCount());
}

void CPingEngine::MarkSent(uint32_t now)
{
    m_sendTime = now;
}

void CPingEngine::RecordReply()
{
    RecordReply(GetTickCount());
}

void CPingEngine::RecordReply(uint32_t now)
{
    // Unsigned subtraction survives the tick counter's wrap: sent at 0xFFFFFFF0 and answered at
    // 0x10 gives 32 ms.
    const auto elapsed = int32_t(now - m_sendTime);
    if (elapsed < 0)
        return;
    ++m_attempts;
    m_lastTime = elapsed;
    m_totalTime += elapsed;
    if (elapsed > m_maxTime)
        m_maxTime = elapsed;
    if (elapsed < m_minTime)
        m_minTime = elapsed;
    m_average = double(m_totalTime) / double(m_attempts);
}

// Raising both counters leaves Replies() unchanged.
void CPingEngine::RecordTimeout()
{
    ++m_attempts;
    ++m_timeouts;
}
