#pragma once
// The one way the history is read as text: a display mode's text over a store, or over
// a stretch of its bytes. It keeps the store alive, so it reads the same bytes after the
// entry clears its history or closes. The view, the hex code display, printing and
// saving all read through it.
#include "codecs/renderings.h"
#include "history/recvstore.h"
#include "history/textsource.h"

#include <cstdint>
#include <memory>

class CModeText : public CTextSource
{
public:
    // An end that follows the store as it grows.
    static constexpr int64_t kGrowing = -1;

    // The text of mode (0 HEX .. 3 TXT2; any other mode has none) of bytes [begin, end)
    // of store (not null), both clamped to it.
    CModeText(std::shared_ptr<const CRecvStore> store, DisplayMode mode, int64_t begin = 0, int64_t end = kGrowing);

    DisplayMode Mode() const { return m_mode; }
    const std::shared_ptr<const CRecvStore> &Store() const { return m_store; }
    int64_t BeginByte() const { return m_begin; }
    int64_t EndByte() const;
    int64_t ByteCount() const { return EndByte() - m_begin; }

    int64_t Size() const override;
    void Read(int64_t start, int64_t count, std::string &out) const override;
    // New for every text made, so that a reader never takes one text for another.
    uint64_t Epoch() const override { return m_epoch; }

    // Where the text of byte raw (a store offset, clamped to the stretch) begins.
    int64_t OffsetOf(int64_t raw) const;
    // The byte (a store offset) whose text holds position pos; EndByte() past the text.
    // TXT2 gives two positions to a byte, an odd one belonging to the following byte.
    int64_t ByteAt(int64_t pos) const;

private:
    // Position in the mode's text of the whole store.
    int64_t StoreOffsetOf(int64_t raw) const;

    std::shared_ptr<const CRecvStore> m_store;
    DisplayMode m_mode = DisplayMode(-1);
    int64_t m_begin = 0;
    int64_t m_end = kGrowing;
    uint64_t m_epoch;
};
