/*
 * Turns readiness of one descriptor into calls to its owner's DispatchRead and DispatchWrite.
 */
#pragma once
// The read and write notifiers of one socket descriptor, shared by the files of
// CAsyncSocket.
#include "platform/asyncsocket.h"

#include <QSocketNotifier>

class CAsyncSocketNotifiers
{
public:
    CAsyncSocketNotifiers(CAsyncSocket *owner, int fd)
        : read(fd, QSocketNotifier::Read), write(fd, QSocketNotifier::Write)
    {
        // Qt creates notifiers enabled; both stay quiet until switched on explicitly.
        read.setEnabled(false);
        write.setEnabled(false);
        // The lambdas keep a raw owner pointer, so each tests this shared flag first.
        const std::shared_ptr<bool> alive = owner->m_alive;
        QObject::connect(&read, &QSocketNotifier::activated, &read, [owner, alive] {
            if (*alive)
                owner->DispatchRead();
        });
        QObject::connect(&write, &QSocketNotifier::activated, &write, [owner, alive] {
            if (*alive)
                owner->DispatchWrite();
        });
    }

    QSocketNotifier read;
    QSocketNotifier write;
};
