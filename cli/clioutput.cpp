#include "cli/clioutput.h"

#include "cli/clioptions.h"
#include "cli/stdoutwriter.h"
#include "codecs/renderings.h"

#include <cerrno>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <unistd.h>

std::string FormatStampLine(int64_t timeUs, int64_t sinceUs, int64_t count, const std::string &peer, bool sent)
{
    const time_t secs = time_t(timeUs / 1000000);
    tm local{};
    localtime_r(&secs, &local);
    char head[96];
    std::snprintf(head, sizeof head, "[%02d:%02d:%02d.%06ld +%lld.%06lld] %lld bytes from ", local.tm_hour,
                  local.tm_min, local.tm_sec, long(timeUs % 1000000), (long long)(sinceUs / 1000000),
                  (long long)(sinceUs % 1000000), (long long)count);
    if (sent) {
        std::string line = head;
        line.replace(line.size() - 5, 5, "to ");
        return line + peer + " sent\n";
    }
    return head + peer + '\n';
}

std::string FormatIsoTime(int64_t timeUs)
{
    const time_t secs = time_t(timeUs / 1000000);
    tm local{};
    localtime_r(&secs, &local);
    const long offset = local.tm_gmtoff;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ld%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, long(timeUs % 1000000),
                  offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

namespace {

// Addresses and ports need no escapes but a scope name might.
void AppendJsonString(std::string &out, const std::string &text)
{
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

void CCliOutput::AppendJson(int64_t timeUs, const std::string &peer, const char *data, size_t size, bool sent,
                            const std::string &local)
{
    if (m_nFirstUs < 0)
        m_nFirstUs = timeUs;
    const int64_t since = std::max<int64_t>(0, timeUs - m_nFirstUs);
    char number[48];
    m_out += "{\"time\":\"";
    m_out += FormatIsoTime(timeUs);
    std::snprintf(number, sizeof number, "\",\"seconds\":%lld.%06lld", (long long)(since / 1000000),
                  (long long)(since % 1000000));
    m_out += number;
    m_out += sent ? ",\"direction\":\"sent\",\"entry\":" : ",\"direction\":\"received\",\"entry\":";
    AppendJsonString(m_out, local);
    m_out += ",\"peer\":";
    AppendJsonString(m_out, peer);
    std::snprintf(number, sizeof number, ",\"length\":%zu,\"hex\":\"", size);
    m_out += number;
    static const char digits[] = "0123456789abcdef";
    const size_t at = m_out.size();
    m_out.resize(at + size * 2);
    for (size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        m_out[at + 2 * i] = digits[b >> 4];
        m_out[at + 2 * i + 1] = digits[b & 15];
    }
    m_out += "\"}\n";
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

bool CCliOutput::WriteRecord(const void *entry, int64_t timeUs, const std::string &peer, const char *data,
                             size_t size, bool sent, const std::string &local)
{
    if (m_nMode == CliJson) {
        AppendJson(timeUs, peer, data, size, sent, local);
        return Flush();
    }
    if (m_bTimestamps) {
        // A datagram carries the kernel's arrival time, a stream read the time it was
        // read: across entries a record may be stamped a little before the one shown
        // before it, which the "+" form shows as no time at all.
        const int64_t since = m_nPreviousUs < 0 ? 0 : std::max<int64_t>(0, timeUs - m_nPreviousUs);
        m_nPreviousUs = timeUs;
        m_out += FormatStampLine(timeUs, since, int64_t(size), peer, sent);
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
        // Digits and spaces only, the same in UTF-8. Without stamps the text goes out
        // from where it was rendered, with no copy into the line buffer.
        if (!m_bTimestamps) {
            if (m_chunk.size() < size * 3)
                m_chunk.resize(size * 3);
            WriteHexText(data, size, m_chunk.data());
            return Flush() && WriteAll(m_chunk.data(), size * 3);
        }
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
        if (m_nMode == CliTxt && m_bUtf8Text) {
            m_utf8Streams[{entry, sent}].Feed(data, size, m_out);
            break;
        }
        if (m_nMode == CliChr)
            RenderChr(data, n, m_store, m_chunk);
        else
            RenderTxt(data, n, m_store, m_chunk);
        m_streams[{entry, sent}].Feed(m_chunk.data(), m_chunk.size(), m_out);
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
    for (const bool sent : {false, true}) {
        if (const auto it = m_utf8Streams.find({entry, sent}); it != m_utf8Streams.end()) {
            const size_t before = m_out.size();
            it->second.Finish(m_out);
            m_utf8Streams.erase(it);
            if (m_bTimestamps && m_out.size() > before)
                m_out += '\n';
        }
        const auto it = m_streams.find({entry, sent});
        if (it == m_streams.end())
            continue;
        it->second.Finish(m_out);
        m_streams.erase(it);
        if (m_bTimestamps && !m_out.empty())
            m_out += '\n';
    }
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
    for (auto &[entry, stream] : m_utf8Streams) {
        const size_t before = m_out.size();
        stream.Finish(m_out);
        if (m_bTimestamps && m_out.size() > before)
            m_out += '\n';
    }
    m_utf8Streams.clear();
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
    if (m_pWriter) {
        m_pWriter->Write(p, left);
        return true;
    }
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
