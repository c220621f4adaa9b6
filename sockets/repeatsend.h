#pragma once
// Sends the same bytes to one entry a number of times at a fixed interval. Deadlines are
// counted from the start (the k-th send is due at start + k * interval), so the run does
// not drift; a late send goes at once and the schedule stays. The run ends when the
// count is reached, on Stop, when a send fails or when the entry goes away.

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <string>

class CCommSocket;
class QTimer;

class CRepeatSender : public QObject
{
    Q_OBJECT
public:
    static constexpr int64_t kMaxCount = 1000000;
    static constexpr int kMaxIntervalMs = 3600000;
    static constexpr int64_t kUntilStopped = 0;

    enum class End { Done, Stopped, SendFailed, EntryClosed };

    explicit CRepeatSender(QObject *parent = nullptr);
    ~CRepeatSender() override;

    // count: 1..kMaxCount, or kUntilStopped. The first send goes at once.
    bool Start(CCommSocket *entry, const std::string &bytes, int64_t count, int intervalMs);
    void Stop();
    bool IsRunning() const { return m_pEntry != nullptr; }
    int64_t Sent() const { return m_nSent; }
    int64_t Count() const { return m_nCount; }
    // Worst time a send went after its deadline, in microseconds.
    int64_t WorstLatenessUs() const { return m_nWorstLateUs; }
    // Sum over the sends of how far each went after its deadline, in microseconds.
    int64_t TotalLatenessUs() const { return m_nTotalLateUs; }


signals:
    void Progress(qint64 sent, qint64 count);
    void Finished(CRepeatSender::End end);

private:
    void SendOne();
    void ScheduleNext();
    void Finish(End end);
    void EntryClosing(CCommSocket *entry);

    CCommSocket *m_pEntry = nullptr;
    std::string m_bytes;
    int64_t m_nCount = 0;
    int64_t m_nSent = 0;
    int m_nIntervalMs = 1;
    QElapsedTimer m_clock;
    int64_t m_nWorstLateUs = 0;
    int64_t m_nTotalLateUs = 0;
    QTimer *m_pTimer = nullptr;
    QMetaObject::Connection m_closing;
};
