#pragma once
// The HEX text ("xx " a byte) of a stretch of a store's conversation bytes, both
// directions in order, read by stretches: what the hex copy and the hex code display of
// a conversation read, so that a selection of any size opens at once.
#include "history/textsource.h"

#include <cstdint>
#include <memory>

class CRecvStore;

class CConversationHex : public CTextSource
{
public:
    // Conversation bytes [begin, end) of store (not null), clamped to it.
    CConversationHex(std::shared_ptr<const CRecvStore> store, int64_t begin, int64_t end);

    int64_t Size() const override { return 3 * (m_end - m_begin); }
    void Read(int64_t start, int64_t count, std::string &out) const override;
    uint64_t Epoch() const override { return m_epoch; }

private:
    std::shared_ptr<const CRecvStore> m_store;
    int64_t m_begin;
    int64_t m_end;
    uint64_t m_epoch;
};
