#pragma once
// "受信データの保存": the current entry's history into a file, as its raw bytes, as
// the text of the display mode (with or without time stamps) or as a list of its
// records, streamed from the history behind a progress dialog.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CRecvStore;
struct RecvRecord;
class QWidget;

// What to write: the raw bytes (mode < 0), the text of a display mode, that text with
// time stamps, or one CSV row per record.
struct ReceivedSaveJob {
    enum Kind { Plain, Stamped, Records };
    std::shared_ptr<const CRecvStore> store;
    int mode = -1;
    int64_t size = 0;    // the bytes of the history when the command started
    Kind kind = Plain;
    int64_t records = 0; // the records then (Stamped, Records)
    int64_t frameGapUs = 0;
};

// The CSV line (CR LF ended) of one record: ISO 8601 local time with microseconds,
// seconds since the first record, peer, length, the bytes as hex; RFC 4180 quoting.
std::string RecordCsvLine(const RecvRecord &record, int64_t firstTimeUs, const std::string &peer, const char *data);
extern const char kRecordCsvHeader[];

// Writes the job to path through a temporary file that replaces it only when whole.
// progress gets the share done (0..1) and returns false to cancel. On failure or cancel
// nothing is left at path (an old file stays as it was) and *error says why.
bool WriteReceivedFile(const QString &path, const ReceivedSaveJob &job,
                       const std::function<bool(double)> &progress, QString *error, bool *cancelled);

// The whole command: file dialog, progress, messages. dispMode is the pane's mode.
void SaveReceivedData(QWidget *owner, const std::shared_ptr<const CRecvStore> &store, int dispMode,
                      int64_t frameGapUs = 0);
