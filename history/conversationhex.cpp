/*
 * Renders a clamped stretch of a store's conversation bytes as three hex characters a byte, in
 * pieces. The constructor fixes the byte range, and Read turns text positions into whole bytes,
 * renders those and cuts out the characters wanted.
 */
#include "history/conversationhex.h"

#include "codecs/renderings.h"
#include "history/recvstore.h"

#include <algorithm>

namespace {

uint64_t NextEpoch()
{
    static uint64_t epoch = uint64_t(3) << 61; // apart from the other texts'
    return ++epoch;
}

constexpr int64_t kPieceBytes = 1 << 16;

} // namespace

CConversationHex::CConversationHex(std::shared_ptr<const CRecvStore> store, int64_t begin, int64_t end)
    : m_store(std::move(store)), m_epoch(NextEpoch())
{
    m_begin = std::clamp<int64_t>(begin, 0, m_store->ConversationBytes());
    m_end = std::clamp<int64_t>(end, m_begin, m_store->ConversationBytes());
}

void CConversationHex::Read(int64_t start, int64_t count, std::string &out) const
{
    start = std::clamp<int64_t>(start, 0, Size());
    const int64_t end = start + std::clamp<int64_t>(count, 0, Size() - start);
    std::string bytes, hex, chunk;
    // Whole bytes are rendered, and what the stretch asks for taken from them.
    for (int64_t at = start; at < end;) {
        // Rounded down at the start and up at the end: for text 4 to 8 this takes bytes 1 and 2,
        // whose text covers 3 to 9, and the cut below skips one character and keeps four.
        const int64_t first = at / 3, last = std::min((end + 2) / 3, first + kPieceBytes);
        bytes.resize(size_t(last - first));
        m_store->ReadConversationBytes(m_begin + first, last - first, bytes.data());
        hex.clear();
        RenderHex(bytes.data(), int(bytes.size()), hex, chunk);
        const int64_t take = std::min(end, last * 3) - at;
        out.append(hex, size_t(at - first * 3), size_t(take));
        at += take;
    }
}
