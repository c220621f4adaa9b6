#include "shell/savereceived.h"

#include "history/capturefeed.h"
#include "history/modetext.h"
#include "history/recvhistory.h"
#include "history/stampedtext.h"
#include "platform/icmpsocket.h"
#include "sockets/closedcapture.h"
#include "sockets/commsocket.h"
#include "views/messagebox.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr int64_t kPiece = 4 << 20;
constexpr int64_t kRecordPiece = 4096;

// A field as RFC 4180 wants it: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string &field)
{
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string IsoTime(int64_t timeUs)
{
    const time_t secs = time_t(timeUs / 1000000);
    tm local{};
    localtime_r(&secs, &local);
    const long off = local.tm_gmtoff;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>(timeUs % 1000000), off < 0 ? '-' : '+', std::labs(off) / 3600,
                  std::labs(off) % 3600 / 60);
    return text;
}

bool WriteAll(QSaveFile &file, const std::string &piece, QString *error)
{
    if (file.write(piece.data(), qint64(piece.size())) == qint64(piece.size()))
        return true;
    *error = file.errorString();
    file.cancelWriting();
    return false;
}

} // namespace

ReceivedCaptureEnds CaptureEndsOf(int kind, const std::string &local, const std::string &peer)
{
    ReceivedCaptureEnds ends;
    ends.local = local;
    ends.peer = peer;
    ends.valid = kind == TcpClient || kind == TcpAccept || kind == TlsClient || kind == TlsAccept || kind == UdpSocket
                 || kind == Broadcast || kind == PingSocket || kind == RelayPair;
    ends.relay = kind == RelayPair;
    ends.kind = kind == PingSocket                          ? CCaptureKind::IcmpEcho
                : kind == UdpSocket || kind == Broadcast ? CCaptureKind::Udp
                                                         : CCaptureKind::Tcp;
    ends.opener = kind == TcpAccept || kind == TlsAccept ? CCaptureSide::Peer : CCaptureSide::Local;
    return ends;
}

ReceivedCaptureEnds EntryCaptureEnds(const CCommSocket &entry)
{
    std::string local = entry.GetLocalIp();
    if (entry.GetKind() == PingSocket && (local.empty() || local == "0.0.0.0" || local == "::"))
        local = SourceAddressFor(entry.GetHostIp());
    return CaptureEndsOf(entry.GetKind(), CClosedCapture::PeerText(local, entry.GetLocalPort()),
                         CClosedCapture::PeerText(entry.GetHostIp(), entry.GetHostPort()));
}

const char kRecordCsvHeader[] = "time,seconds,peer,length,data,reads\r\n";
const char kConversationCsvHeader[] = "time,seconds,peer,length,data,reads,direction\r\n";

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string &line, const char *data, size_t length)
{
    line.reserve(line.size() + 2 * length);
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        line += kHexDigits[b >> 4];
        line += kHexDigits[b & 15];
    }
}

// The fields before the data, with the comma that ends them.
std::string RowHead(int64_t timeUs, int64_t firstTimeUs, const std::string &peer, int64_t length)
{
    const int64_t since = timeUs - firstTimeUs;
    char seconds[48];
    std::snprintf(seconds, sizeof seconds, "%s%lld.%06lld", since < 0 ? "-" : "", static_cast<long long>(std::llabs(since) / 1000000),
                  static_cast<long long>(std::llabs(since) % 1000000));
    return IsoTime(timeUs) + ',' + seconds + ',' + CsvField(peer) + ',' + std::to_string(length) + ',';
}

std::string RowTail(int64_t reads) { return ',' + std::to_string(reads) + "\r\n"; }

// The records of a store in order, read a piece at a time.
class CRecordCursor
{
public:
    explicit CRecordCursor(const CRecvStore &store) : m_store(store) {}
    const RecvRecord &At(int64_t i)
    {
        if (i < m_first || i >= m_first + int64_t(m_recs.size())) {
            m_first = i;
            m_recs.resize(size_t(std::min(kRecordPiece, m_store.RecordCount() - i)));
            m_store.ReadRecords(i, int64_t(m_recs.size()), m_recs.data());
        }
        return m_recs[size_t(i - m_first)];
    }

private:
    const CRecvStore &m_store;
    std::vector<RecvRecord> m_recs;
    int64_t m_first = 0;
};

// The conversation's records in order, read a piece at a time.
class CConversationCursor
{
public:
    explicit CConversationCursor(const CRecvStore &store) : m_store(store) {}
    const ConversationRecord &At(int64_t i)
    {
        if (i < m_first || i >= m_first + int64_t(m_recs.size())) {
            m_first = i;
            m_recs.clear();
            std::vector<ConversationRecord> read(size_t(std::min(kRecordPiece, m_store.ConversationCount() - i)));
            m_store.ReadConversation(i, int64_t(read.size()), read.data());
            m_recs = std::move(read);
        }
        return m_recs[size_t(i - m_first)];
    }

private:
    const CRecvStore &m_store;
    std::vector<ConversationRecord> m_recs;
    int64_t m_first = 0;
};

} // namespace

std::string RecordCsvLine(int64_t timeUs, int64_t firstTimeUs, const std::string &peer, const std::string &data,
                          int64_t reads)
{
    std::string line = RowHead(timeUs, firstTimeUs, peer, int64_t(data.size()));
    AppendHex(line, data.data(), data.size());
    return line + RowTail(reads);
}

std::string RecordCsvHead(int64_t timeUs, int64_t firstTimeUs, const std::string &peer, int64_t length)
{
    return RowHead(timeUs, firstTimeUs, peer, length);
}

void AppendCsvHex(std::string &line, const char *data, size_t length) { AppendHex(line, data, length); }

std::string RecordCsvTail(int64_t reads) { return RowTail(reads); }

std::string ConversationCsvTail(int64_t reads, bool sent)
{
    return ',' + std::to_string(reads) + (sent ? ",sent\r\n" : ",received\r\n");
}

namespace {

// One row per shown frame: the stream reads the frame gap joins are one row, as the pane
// and the stamped text show them, with the count of reads last.
bool WriteRecords(QSaveFile &file, const ReceivedSaveJob &job, const std::function<bool(double)> &progress,
                  QString *error, bool *cancelled)
{
    const CRecvStore &store = *job.store;
    if (!WriteAll(file, kRecordCsvHeader, error))
        return false;
    CRecordCursor cursor(store);
    std::string bytes, piece;
    int64_t raw = 0, firstTime = 0, reported = 0;
    for (int64_t done = 0; done < job.records;) {
        const RecvRecord first = cursor.At(done);
        if (done == 0)
            firstTime = first.timeUs;
        int64_t reads = 1, length = first.length, last = first.timeUs;
        for (; done + reads < job.records; ++reads) {
            const RecvRecord &next = cursor.At(done + reads);
            if (!JoinsFrame(first.peer, last, next, job.frameGapUs, store.SentBefore(done + reads)))
                break;
            last = next.timeUs;
            length += next.length;
        }
        piece += RowHead(first.timeUs, firstTime, first.peer != 0 ? store.PeerName(first.peer) : job.streamPeer, length);
        // A long joined frame goes out in pieces: its hex is never held whole.
        for (int64_t at = 0; at < length;) {
            const int64_t n = std::min(kPiece / 2, length - at);
            bytes.resize(size_t(n));
            store.Read(raw + at, n, bytes.data());
            AppendHex(piece, bytes.data(), bytes.size());
            at += n;
            if (int64_t(piece.size()) >= kPiece) {
                if (!WriteAll(file, piece, error))
                    return false;
                piece.clear();
            }
        }
        piece += RowTail(reads);
        raw += length;
        done += reads;
        if (done - reported < kRecordPiece && done < job.records)
            continue;
        reported = done;
        if (!WriteAll(file, piece, error))
            return false;
        piece.clear();
        if (progress && !progress(double(done) / double(job.records))) {
            file.cancelWriting();
            *cancelled = true;
            *error = QCoreApplication::translate("SaveReceived", "保存を中止しました。");
            return false;
        }
    }
    return true;
}

bool Cancelled(QSaveFile &file, bool *cancelled, QString *error)
{
    file.cancelWriting();
    *cancelled = true;
    *error = QCoreApplication::translate("SaveReceived", "保存を中止しました。");
    return false;
}

// One row per shown frame of the conversation, sent records as well as received ones,
// each row ending in its direction; connection marks hold no bytes and have no row.
bool WriteConversationRecords(QSaveFile &file, const ReceivedSaveJob &job, const std::function<bool(double)> &progress,
                              QString *error, bool *cancelled)
{
    const CRecvStore &store = *job.store;
    if (!WriteAll(file, kConversationCsvHeader, error))
        return false;
    CConversationCursor cursor(store);
    std::string bytes, piece;
    int64_t firstTime = 0, reported = 0;
    bool anyRow = false;
    for (int64_t done = 0; done < job.conversation;) {
        const ConversationRecord first = cursor.At(done);
        if (first.direction == RecordDirection::Connection) {
            ++done;
            continue;
        }
        if (!anyRow)
            firstTime = first.timeUs;
        anyRow = true;
        const bool sent = first.direction == RecordDirection::Sent;
        int64_t reads = 1, length = first.length, last = first.timeUs;
        for (; !sent && done + reads < job.conversation; ++reads) {
            const ConversationRecord &next = cursor.At(done + reads);
            if (next.direction != RecordDirection::Received
                || !JoinsFrame(first.peer, last, RecvRecord{next.timeUs, next.length, next.peer}, job.frameGapUs,
                               false))
                break;
            last = next.timeUs;
            length += next.length;
        }
        piece +=
            RowHead(first.timeUs, firstTime, first.peer != 0 ? store.PeerName(first.peer) : job.streamPeer, length);
        for (int64_t at = 0; at < length;) {
            const int64_t n = std::min(kPiece / 2, length - at);
            bytes.resize(size_t(n));
            if (sent)
                store.ReadSent(first.offset + at, n, bytes.data());
            else
                store.Read(first.offset + at, n, bytes.data());
            AppendHex(piece, bytes.data(), bytes.size());
            at += n;
            if (int64_t(piece.size()) >= kPiece) {
                if (!WriteAll(file, piece, error))
                    return false;
                piece.clear();
            }
        }
        piece += ConversationCsvTail(reads, sent);
        done += reads;
        if (done - reported < kRecordPiece && done < job.conversation)
            continue;
        reported = done;
        if (!WriteAll(file, piece, error))
            return false;
        piece.clear();
        if (progress && !progress(double(done) / double(job.conversation)))
            return Cancelled(file, cancelled, error);
    }
    return WriteAll(file, piece, error);
}

// The conversation as a capture, a step of records at a time between progress reports.
bool WriteCapture(QSaveFile &file, const ReceivedSaveJob &job, const std::function<bool(double)> &progress,
                  QString *error, bool *cancelled)
{
    CPcapngWriter writer(&file);
    CCaptureFeed feed(writer, job.captureKind, job.local, job.peer, job.opener);
    if (job.relay)
        feed.SetRelay();
    while (feed.Cursor() < job.conversation) {
        if (!feed.Feed(*job.store, std::min<int64_t>(kRecordPiece, job.conversation - feed.Cursor()))
            || !writer.Flush()) {
            *error = writer.ErrorString();
            file.cancelWriting();
            return false;
        }
        if (progress && !progress(double(feed.Cursor()) / double(job.conversation))) {
            file.cancelWriting();
            *cancelled = true;
            *error = QCoreApplication::translate("SaveReceived", "保存を中止しました。");
            return false;
        }
    }
    return writer.Flush() || (*error = writer.ErrorString(), file.cancelWriting(), false);
}

} // namespace

bool WriteReceivedFile(const QString &path, const ReceivedSaveJob &job,
                       const std::function<bool(double)> &progress, QString *error, bool *cancelled)
{
    *cancelled = false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    const CRecvStore &store = *job.store;
    if (job.kind == ReceivedSaveJob::Records || job.kind == ReceivedSaveJob::Capture) {
        const bool written = job.kind == ReceivedSaveJob::Capture ? WriteCapture(file, job, progress, error, cancelled)
            : job.withSent ? WriteConversationRecords(file, job, progress, error, cancelled)
                           : WriteRecords(file, job, progress, error, cancelled);
        if (!written)
            return false;
        if (!file.commit()) {
            *error = file.errorString();
            return false;
        }
        return true;
    }
    std::unique_ptr<CStampedText> stamped;
    if (job.kind == ReceivedSaveJob::Stamped)
        stamped = std::make_unique<CStampedText>(job.store, job.withSent ? job.conversation : job.records,
                                                 DisplayMode(std::max(job.mode, 0)), job.frameGapUs, job.withSent);
    const CModeText text(job.store, DisplayMode(job.mode), 0, job.size);
    const int64_t total = stamped ? stamped->Size() : job.mode < 0 ? job.size : text.Size();
    std::string piece;
    for (int64_t done = 0; done < total;) {
        const int64_t n = std::min(kPiece, total - done);
        piece.clear();
        if (stamped) {
            stamped->Read(done, n, piece);
        } else if (job.mode < 0) {
            piece.resize(size_t(n));
            store.Read(done, n, piece.data());
        } else {
            text.Read(done, n, piece);
        }
        if (file.write(piece.data(), qint64(piece.size())) != qint64(piece.size())) {
            *error = file.errorString();
            file.cancelWriting();
            return false;
        }
        done += n;
        if (progress && !progress(double(done) / double(total))) {
            file.cancelWriting();
            *cancelled = true;
            *error = QCoreApplication::translate("SaveReceived", "保存を中止しました。");
            return false;
        }
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void SaveReceivedData(QWidget *owner, const std::shared_ptr<const CRecvStore> &store, int dispMode, int64_t frameGapUs,
                      const std::string &streamPeer, const ReceivedCaptureEnds &ends, bool withSent)
{
    if (!store || (withSent ? store->ConversationBytes() : store->Size()) == 0)
        return;
    const QString rawFilter = QCoreApplication::translate("SaveReceived", "受信データ (*.bin)");
    const QString textFilter = QCoreApplication::translate("SaveReceived", "表示ﾓｰﾄﾞのﾃｷｽﾄ (*.txt)");
    const QString stampedFilter = QCoreApplication::translate("SaveReceived", "ﾀｲﾑｽﾀﾝﾌﾟ付きﾃｷｽﾄ (*.txt)");
    const QString csvFilter = QCoreApplication::translate("SaveReceived", "ﾚｺｰﾄﾞ一覧 (*.csv)");
    QFileDialog dialog(owner, QCoreApplication::translate("SaveReceived", "受信データの保存"));
    dialog.setObjectName(QStringLiteral("saveReceivedDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString captureFilter = QCoreApplication::translate("SaveReceived", "ﾊﾟｹｯﾄｷｬﾌﾟﾁｬ (*.pcapng)");
    QStringList filters{rawFilter, textFilter, stampedFilter, csvFilter};
    if (ends.valid)
        filters << captureFilter;
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        dialog.setDefaultSuffix(filter == captureFilter                             ? QStringLiteral("pcapng")
                                : filter == csvFilter                             ? QStringLiteral("csv")
                                : filter == textFilter || filter == stampedFilter ? QStringLiteral("txt")
                                                                                  : QStringLiteral("bin"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    ReceivedSaveJob job;
    job.store = store;
    const QString filter = dialog.selectedNameFilter();
    job.mode = filter == textFilter || filter == stampedFilter ? dispMode : -1;
    job.size = store->Size();
    job.kind = filter == stampedFilter ? ReceivedSaveJob::Stamped
               : filter == csvFilter   ? ReceivedSaveJob::Records
               : ends.valid && filter == captureFilter ? ReceivedSaveJob::Capture
                                       : ReceivedSaveJob::Plain;
    job.records = store->RecordCount();
    job.frameGapUs = frameGapUs;
    job.streamPeer = streamPeer;
    job.captureKind = ends.kind;
    job.opener = ends.opener;
    job.local = ends.local;
    job.peer = ends.peer;
    job.relay = ends.relay;
    job.conversation = store->ConversationCount();
    job.withSent = withSent && (job.kind == ReceivedSaveJob::Stamped || job.kind == ReceivedSaveJob::Records);

    QProgressDialog progress(QCoreApplication::translate("SaveReceived", "受信データを保存しています..."), QCoreApplication::translate("SaveReceived", "ｷｬﾝｾﾙ"), 0, 1000, owner);
    progress.setObjectName(QStringLiteral("saveReceivedProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    QString error;
    bool cancelled = false;
    // A cancelled save leaves an older file of that name as it was, and says so.
    const bool existed = QFileInfo::exists(path);
    const bool ok = WriteReceivedFile(
        path, job,
        [&progress](double share) {
            progress.setValue(int(std::lround(share * 1000)));
            return !progress.wasCanceled();
        },
        &error, &cancelled);
    progress.reset();
    if (ok)
        return;
    const QString text =
        !cancelled ? QCoreApplication::translate("SaveReceived", "受信データを保存できません。\n\n%1\n%2").arg(path, error)
        : existed  ? QCoreApplication::translate("SaveReceived", "受信データの保存を中止しました。ファイルは元のままです。\n\n%1").arg(path)
                   : QCoreApplication::translate("SaveReceived", "受信データの保存を中止しました。ファイルは作られていません。\n\n%1").arg(path);
    LxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
