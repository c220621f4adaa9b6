#pragma once
// SIGINT and SIGTERM as a Qt signal on the event loop: the handler only writes the
// signal's number into a pipe, which a socket notifier reads.
#include <QObject>

class QSocketNotifier;

class CStopSignals : public QObject
{
    Q_OBJECT
public:
    explicit CStopSignals(QObject *parent = nullptr);
    ~CStopSignals() override;

signals:
    void Caught(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier *m_pNotifier = nullptr;
};
