#pragma once
// "ﾛｸﾞ記録": what the current entry, or every entry (those opened later too), receives,
// written to a file as it arrives until the log is stopped: raw received bytes, the
// stamped text or the CSV rows the save writes, or a pcapng capture. A thread writes the
// file (history/logwriter.h); the event loop copies from the histories into its queue
// as far as the queue's bound allows and leaves the rest in the histories, which hold
// it, until the disk has caught up. Nothing is dropped for a slow disk. An entry that
// ends ends its part of the log; a write error stops the log (Failed).
#include "codecs/renderings.h"
#include "history/logwriter.h"
#include "history/stampedtext.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

class CCommSocket;
class CRecvStore;
class CSocketTable;

class CLiveLog : public QObject
{
    Q_OBJECT
public:
    enum Format { Raw, Stamped, Records, Capture };
    struct Options {
        bool all = false; // every entry, later ones too; else the one given to Start
        Format format = Raw;
        DisplayMode mode = DisplayMode(0); // of the stamped text
        int64_t frameGapUs = 0;            // stamped text and rows
        // Stamped and Records: the conversation, what was sent among what was received,
        // as a save with the sent data shown writes it. Fixed for the log's life: a
        // file's form (the CSV's columns) cannot change midway.
        bool withSent = false;
        QString path;
    };
    // What the writer's queue may hold before the log leaves the bytes in the histories.
    static constexpr int64_t kQueueBound = int64_t(64) << 20;

    CLiveLog(CSocketTable *table, const Options &options, QObject *parent = nullptr);
    // Writes out what the histories hold for it first.
    ~CLiveLog() override;

    // Creates or empties the file and logs entry (every entry with Options::all);
    // false with *error.
    bool Start(CCommSocket *entry, QString *error);
    // Takes nothing more in: what was received until now is written, then Finished.
    void Stop();
    bool Stopping() const { return m_bStopping; }
    bool IsFinished() const { return m_bFinished; }
    const Options &Settings() const { return m_options; }
    int64_t Written() const { return m_writer ? m_writer->Written() : 0; }
    // Bytes handed to the writer and not yet in the file.
    int64_t Queued() const { return m_writer ? m_writer->Queued() : 0; }
    // Everything the histories hold for the log is written (tests, benchmarks).
    void Drain();

signals:
    // Writing failed: the log has stopped and its file is closed.
    void Failed(const QString &error);
    // A stopped log has written everything and closed its file.
    void Finished();

private:
    // A store the log writes from; frozen once nothing more comes to it, with the
    // records, bytes and conversation records it ends at.
    struct Run {
        std::shared_ptr<const CRecvStore> store;
        bool frozen = false;
        int64_t records = INT64_MAX, raw = INT64_MAX, conv = INT64_MAX;
    };
    // One entry's part of the log.
    struct Part {
        int id = 0;
        CCommSocket *entry = nullptr; // null once gone or stopped
        bool gone = false;            // its entry went
        std::deque<Run> runs;         // the front one is being written
        int64_t raw = 0, conv = 0;    // written of the front run
        int64_t pumpedAt = 0;         // the last store's bytes, both ways, at the last pump
        std::unique_ptr<CStampedText> text;
        bool textBegun = false;
        CStampedText::Frame last{}; // the last frame written
        int64_t firstTimeUs = 0; // of the first row
        bool rowBegun = false;
        bool endsSent = false;
        bool captured = false;
        CLogPartEnds ends;
        std::string streamPeer;
    };

    void Add(CCommSocket *entry);
    void Removed(CCommSocket *entry);
    void Received(CCommSocket *entry);
    void Track(Part &part);
    void TakeEnds(Part &part);
    void Freeze(Part &part);
    void PumpAll();
    // Writes from the part while the queue has room; false when nothing more is due now.
    bool Pump(Part &part, int64_t budget);
    bool StepRaw(Part &part, const Run &run);
    bool StepCapture(Part &part, const Run &run);
    bool StepText(Part &part, const Run &run, bool frozen, int64_t &budget);
    void NextRun(Part &part);
    void WriterNote();
    void CheckFinished();
    void Push(CLogPiece piece);
    void AddBytes(CLogPiece &piece, const CRecvStore &store, int64_t start, int64_t count);
    void Retire(std::shared_ptr<const CRecvStore> store);
    void ReleaseRetired();
    bool HasRoom() const { return m_writer && !m_writer->Failed() && m_writer->Queued() < kQueueBound; }

    QPointer<CSocketTable> m_pTable;
    Options m_options;
    std::unique_ptr<CLogWriter> m_writer;
    std::map<CCommSocket *, Part *> m_byEntry;
    std::deque<std::unique_ptr<Part>> m_parts;
    // Stores done with, kept until the pieces pushed before (their first) are written.
    std::deque<std::pair<uint64_t, std::shared_ptr<const CRecvStore>>> m_retired;
    int m_nextId = 0;
    int64_t m_nPushed = 0;
    bool m_bTextWritten = false;
    bool m_bStopping = false;
    bool m_bFinished = false;
    bool m_bFailReported = false;
    std::shared_ptr<std::atomic<bool>> m_notePosted = std::make_shared<std::atomic<bool>>(false);
    QTimer m_timer;
};
