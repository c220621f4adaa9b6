#pragma once
// "受信データの保存": the current entry's history into a file, as its raw bytes or as
// the text of the display mode, streamed from the history behind a progress dialog.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CRecvStore;
class QWidget;

// What to write: the raw bytes (mode < 0) or the text of a display mode.
struct ReceivedSaveJob {
    std::shared_ptr<const CRecvStore> store;
    int mode = -1;
    int64_t size = 0; // the bytes of the history when the command started
};

// Writes the job to path through a temporary file that replaces it only when whole.
// progress gets the share done (0..1) and returns false to cancel. On failure or cancel
// nothing is left at path (an old file stays as it was) and *error says why.
bool WriteReceivedFile(const QString &path, const ReceivedSaveJob &job,
                       const std::function<bool(double)> &progress, QString *error, bool *cancelled);

// The whole command: file dialog, progress, messages. dispMode is the pane's mode.
void SaveReceivedData(QWidget *owner, const std::shared_ptr<const CRecvStore> &store, int dispMode);
