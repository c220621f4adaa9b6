#pragma once
// What the histories cannot mend on their own (no memory left, a spill file that fails)
// is told through one of these, which the application hands to the stores and shows or
// prints. The stores find such a problem in the middle of a read, inside a socket's
// handler: the signal comes later, from the event loop.
#include <QObject>
#include <QString>

class CHistoryProblems : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Problem follows once the event loop runs.
    void Report(const QString &text);

signals:
    void Problem(const QString &text);
};
