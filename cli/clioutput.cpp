#include "cli/clioutput.h"

#include "cli/clioptions.h"
#include "codecs/renderings.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <unistd.h>

std::string FormatStampLine(const timespec &wall, int64_t sinceUs, int64_t count, const std::string &peer)
{
    tm local{};
    localtime_r(&wall.tv_sec, &local);
    char head[96];
    std::snprintf(head, sizeof head, "[%02d:%02d:%02d.%06ld +%lld.%06lld] %lld bytes from ", local.tm_hour,
                  local.tm_min, local.tm_sec, long(wall.tv_nsec / 1000), (long long)(sinceUs / 1000000),
                  (long long)(sinceUs % 1000000), (long long)count);
    return head + peer + '\n';
}

std::string PeerText(const std::string &address, unsigned port)
{
    const std::string host = address.find(':') != std::string::npos ? '[' + address + ']' : address;
    return host + ':' + std::to_string(port);
}

CCliOutput::CCliOutput(int mode, bool cp932, bool timestamps, int fd)
    : m_nMode(mode), m_bCp932(cp932), m_bTimestamps(timestamps), m_nFd(fd)
{
}

bool CCliOutput::WriteRecord(const void *entry, const std::string &peer, const char *data, size_t size)
{
    if (m_bTimestamps) {
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        const int64_t since = m_nPreviousNs < 0 ? 0 : (now - m_nPreviousNs) / 1000;
        m_nPreviousNs = now;
        m_out += FormatStampLine(wall, since, int64_t(size), peer);
    }
    const size_t before = m_out.size();
    // The renderings take int counts; a record is one read, far below that.
    const int n = int(size);
    switch (m_nMode) {
    case CliRaw:
        if (!m_bTimestamps)
            return Flush() && WriteAll(data, size);
        m_out.append(data, size);
        break;
    case CliHex:
        // Digits and spaces only, the same in UTF-8: rendered straight onto the output.
        RenderHex(data, n, m_out, m_chunk);
        break;
    case CliChr:
    case CliTxt:
        if (m_bCp932) {
            if (m_nMode == CliChr)
                RenderChr(data, n, m_out, m_chunk);
            else
                RenderTxt(data, n, m_out, m_chunk);
            break;
        }
        m_store.clear();
        if (m_nMode == CliChr)
            RenderChr(data, n, m_store, m_chunk);
        else
            RenderTxt(data, n, m_store, m_chunk);
        m_streams[entry].Feed(m_chunk.data(), m_chunk.size(), m_out);
        break;
    default:
        break; // TXT2 has no text in the pane either
    }
    if (m_bTimestamps && (m_out.size() == before || m_out.back() != '\n'))
        m_out += '\n';
    return Flush();
}

bool CCliOutput::EndEntry(const void *entry)
{
    const auto it = m_streams.find(entry);
    if (it == m_streams.end())
        return true;
    it->second.Finish(m_out);
    m_streams.erase(it);
    if (m_bTimestamps && !m_out.empty())
        m_out += '\n';
    return Flush();
}

bool CCliOutput::Finish()
{
    for (auto &[entry, stream] : m_streams) {
        const size_t before = m_out.size();
        stream.Finish(m_out);
        if (m_bTimestamps && m_out.size() > before)
            m_out += '\n';
    }
    m_streams.clear();
    return Flush();
}

bool CCliOutput::Flush()
{
    const bool ok = WriteAll(m_out.data(), m_out.size());
    m_out.clear();
    return ok;
}

bool CCliOutput::WriteAll(const char *p, size_t left)
{
    while (left > 0) {
        const ssize_t w = ::write(m_nFd, p, left);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        left -= size_t(w);
    }
    return true;
}
