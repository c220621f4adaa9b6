#pragma once
// Saved frames: named byte sequences the user sends with one click or key, each with its
// own framing, repeat and send counter. A frame's text is escape text ("<STX>", "<ff>")
// or hex digits, and may hold "${n}" (the frame's send counter in decimal) and
// "${checksum:NAME}" (the checksum of the frame's bytes before it) where it chooses.
// The list's file (Frames.json in the configuration folder, or an export):
// {"version": 1, "frames": [ {frame}, ... ]}.
#include "codecs/checksum.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

constexpr int kSavedFramesFileVersion = 1;

struct CSavedFrame {
    QString name;
    QString text; // as typed: escape text, or hex digits when hex is set
    bool hex = false;
    bool crLf = false; // CR LF after the bytes, then the checksum, as the send pane adds them
    ChecksumKind checksum = ChecksumKind::None;
    ByteOrder order = ByteOrder::Customary;
    QString key;             // portable key text ("Ctrl+1", "Ctrl+F5"), empty for none
    int64_t repeatCount = 1; // 1: one send; 0: until stopped
    int repeatIntervalMs = 1000;
    int64_t counter = 0; // sends so far: the value "${n}" stands for in the next

    bool operator==(const CSavedFrame &) const = default;
};

// The bytes of one send of the frame with its counter at counter. false with error when
// the text is not valid (an odd hex digit count, a character that is not hex, an unknown
// placeholder or checksum name).
bool ComposeSavedFrame(const CSavedFrame &frame, int64_t counter, std::string &out, QString *error);
// The frame's text in the other form with the same bytes; placeholders stay as they are.
// false (text left alone) when the text is not valid in its own form.
bool ConvertSavedFrameText(const QString &text, bool fromHex, QString &converted, QString *error);

// A missing file is no frames. false: not a regular file, unreadable or not a valid
// frames file; error names the file and the reason.
bool ReadSavedFramesFile(const QString &path, std::vector<CSavedFrame> &frames, QString *error);
bool ParseSavedFrames(const QByteArray &bytes, const QString &name, std::vector<CSavedFrame> &frames, QString *error);
QByteArray FormatSavedFrames(const std::vector<CSavedFrame> &frames);
// Written through a temporary file: whole or not at all.
bool WriteSavedFramesFile(const QString &path, const std::vector<CSavedFrame> &frames, QString *error);
