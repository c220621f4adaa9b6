#pragma once
// A device simulated by a short Python program on loopback: it prints the port it
// listens on (or anything else it was told to) as its first line, talks, and ends with
// status 0 when the exchange was what it expected.
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

class PyDevice
{
public:
    explicit PyDevice(const char *program, const QStringList &args = {})
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(program)} + args);
    }
    ~PyDevice()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // The first line it prints; empty when it printed none in time.
    QString FirstLine(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            if (!m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                break;
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Its status once it ends (-1: still running), with what it wrote to stderr in why.
    int Finish(QByteArray *why = nullptr, int timeoutMs = 15000)
    {
        // The event loop runs meanwhile: the script under test lives on it.
        QDeadlineTimer deadline(timeoutMs);
        while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(5);
        if (why)
            *why = m_process.readAllStandardError();
        if (m_process.state() != QProcess::NotRunning)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    QProcess &Process() { return m_process; }

private:
    QProcess m_process;
};
