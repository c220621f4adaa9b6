#pragma once
// What an entry keeps of what it received: the raw bytes since the last clear, and the
// HEX, CHR, TXT and TXT2 texts of them, each rendered on demand by stretch with the
// same bytes at the same offsets as a rendering of the whole history would give.
#include "history/recvstore.h"
#include "history/stampedtext.h"
#include "history/textsource.h"

#include <cstdint>
#include <memory>

class CRecvHistory;

// The text of one display mode over a history; it follows the history through clears.
class CRecvModeText : public CTextSource
{
public:
    CRecvModeText(const CRecvHistory &history, int mode) : m_history(history), m_mode(mode) {}
    int64_t Size() const override;
    void Read(int64_t start, int64_t count, std::string &out) const override;
    uint64_t Epoch() const override;

private:
    const CRecvHistory &m_history;
    int m_mode;
};

class CRecvHistory
{
public:
    CRecvHistory();
    CRecvHistory(const CRecvHistory &) = delete;
    CRecvHistory &operator=(const CRecvHistory &) = delete;

    int64_t Size() const { return m_store->Size(); }
    uint64_t Epoch() const { return m_epoch; }
    void Append(const char *data, size_t count) { m_store->Append(data, count); }
    char *TailRoom(size_t want) { return m_store->TailRoom(want); }
    void CommitTail(size_t count) { m_store->CommitTail(count); }
    // The bytes appended since the last record make one record (a read or a datagram).
    void AddRecord(int64_t timeUs, uint32_t peer) { m_store->AddRecord(timeUs, peer); }
    uint32_t InternPeer(const std::string &name) { return m_store->InternPeer(name); }
    void Read(int64_t start, int64_t count, std::string &out) const;
    // Empties the history; a reader holding the old store keeps its bytes.
    void Clear();

    // The bytes as they are now; they stay valid after a clear or the entry's end.
    std::shared_ptr<const CRecvStore> Store() const { return m_store; }
    const CRecvStore &StoreRef() const { return *m_store; }
    // The text of a display mode (0 HEX .. 3 TXT2), or nullptr for any other value.
    const CTextSource *Text(int mode) const;
    // The text of a display mode with time stamps, stream reads joined within the gap;
    // nullptr for a mode outside 0..3. It stays valid until the history goes or another
    // gap is asked for.
    const CStampedText *StampedText(int mode, int64_t frameGapUs) const;

private:
    std::shared_ptr<CRecvStore> m_store;
    uint64_t m_epoch;
    CRecvModeText m_hex{*this, 0};
    CRecvModeText m_chr{*this, 1};
    CRecvModeText m_txt{*this, 2};
    CRecvModeText m_txt2{*this, 3};
    mutable std::unique_ptr<CStampedText> m_stamped[4];
};

// Size of a display mode's text of a store, and a stretch of it (appended to out).
int64_t ModeTextSize(const CRecvStore &store, int mode);
void ReadModeText(const CRecvStore &store, int mode, int64_t start, int64_t count, std::string &out);
// Where the text of byte raw begins in a display mode's text.
int64_t ModeTextOffset(const CRecvStore &store, int mode, int64_t raw);

// The HEX text ("xx " per byte) of bytes [begin, end) of a store, which it keeps alive.
class CHexRangeText : public CTextSource
{
public:
    CHexRangeText(std::shared_ptr<const CRecvStore> store, int64_t begin, int64_t end);
    int64_t Size() const override { return 3 * (m_end - m_begin); }
    void Read(int64_t start, int64_t count, std::string &out) const override;
    uint64_t Epoch() const override { return 1; }
    int64_t ByteCount() const { return m_end - m_begin; }

private:
    std::shared_ptr<const CRecvStore> m_store;
    int64_t m_begin;
    int64_t m_end;
};
