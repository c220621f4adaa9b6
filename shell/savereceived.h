#pragma once
// "受信データの保存": the current entry's history into a file, as its raw bytes, as
// the text of the display mode (with or without time stamps) or as a list of its
// records, streamed from the history behind a progress dialog.
#include "history/pcapngwriter.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CCommSocket;
class CRecvStore;
class QWidget;

// What to write: the raw bytes (mode < 0), the text of a display mode, that text with
// time stamps, or one CSV row per shown frame.
struct ReceivedSaveJob {
    enum Kind { Plain, Stamped, Records, Capture };
    std::shared_ptr<const CRecvStore> store;
    int mode = -1;
    int64_t size = 0;    // the bytes of the history when the command started
    Kind kind = Plain;
    int64_t records = 0; // the records then (Stamped, Records)
    int64_t frameGapUs = 0;
    // Who sent the stream reads (records without a peer of their own): the connection's
    // peer, "ADDRESS:PORT".
    std::string streamPeer{};
    // Capture: the entry's kind and ends as the capture gives them, and the records of
    // both directions when the command started.
    CCaptureKind captureKind = CCaptureKind::Tcp;
    CCaptureSide opener = CCaptureSide::Local;
    std::string local{}, peer{};
    bool relay = false; // a relay pair's two connections
    int64_t conversation = 0;
    // Stamped and Records of the conversation, what was sent among what was received
    // (up to the conversation records above); the CSV rows then end in their direction.
    bool withSent = false;
};

// Who the shown history talked with, for a capture of it: "ADDRESS:PORT" each (local
// may be empty for a closed connection: its connection records tell). valid is false for
// an entry a capture has no form for.
struct ReceivedCaptureEnds {
    bool valid = false;
    CCaptureKind kind = CCaptureKind::Tcp;
    CCaptureSide opener = CCaptureSide::Local;
    std::string local, peer;
    bool relay = false; // a relay pair's two connections
};

// The ends of a history of an entry of kind (a SocketKind) for its capture.
ReceivedCaptureEnds CaptureEndsOf(int kind, const std::string &local, const std::string &peer);
// An open entry's: a Ping Socket, bound to no address, is given the one its requests
// leave from.
ReceivedCaptureEnds EntryCaptureEnds(const CCommSocket &entry);

// The CSV line (CR LF ended) of one frame: ISO 8601 local time with microseconds,
// seconds since the first record, peer, length, the bytes as hex, the reads it joins;
// RFC 4180 quoting.
std::string RecordCsvLine(int64_t timeUs, int64_t firstTimeUs, const std::string &peer, const std::string &data,
                          int64_t reads);
extern const char kRecordCsvHeader[];
extern const char kConversationCsvHeader[];
// The same line in pieces, for a frame too long to hold whole: the fields before the
// data (with their comma), the data's hex, and the count of reads with the line end.
std::string RecordCsvHead(int64_t timeUs, int64_t firstTimeUs, const std::string &peer, int64_t length);
void AppendCsvHex(std::string &line, const char *data, size_t length);
std::string RecordCsvTail(int64_t reads);
// The same of a row of the conversation, which ends in its direction.
std::string ConversationCsvTail(int64_t reads, bool sent);

// Writes the job to path through a temporary file that replaces it only when whole.
// progress gets the share done (0..1) and returns false to cancel. On failure or cancel
// nothing is left at path (an old file stays as it was) and *error says why.
bool WriteReceivedFile(const QString &path, const ReceivedSaveJob &job,
                       const std::function<bool(double)> &progress, QString *error, bool *cancelled);

// The whole command: file dialog, progress, messages. dispMode is the pane's mode.
// streamPeer: see ReceivedSaveJob.
void SaveReceivedData(QWidget *owner, const std::shared_ptr<const CRecvStore> &store, int dispMode,
                      int64_t frameGapUs = 0, const std::string &streamPeer = std::string(),
                      const ReceivedCaptureEnds &ends = ReceivedCaptureEnds(), bool withSent = false);
