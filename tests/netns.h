#pragma once
// Moves the calling process into a network namespace of its own, with loopback up and a
// broadcast route on it, so that broadcast traffic never reaches the host's network.
// Needs root; returns false with the reason otherwise. Call them before opening sockets.
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sched.h>

// Loopback only, without the broadcast route: no route but those its addresses bring, as
// on an isolated bench network.
inline bool EnterBareNetwork(QString *why)
{
    if (unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("cannot make a network namespace (need root): %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (std::system("ip link set lo up") != 0) {
        *why = QStringLiteral("cannot set up loopback in the new namespace (is iproute2 installed?)");
        return false;
    }
    return true;
}

inline bool EnterPrivateNetwork(QString *why)
{
    if (!EnterBareNetwork(why))
        return false;
    if (std::system("ip route add 255.255.255.255/32 dev lo 2>/dev/null || true") != 0) {
        *why = QStringLiteral("cannot add the broadcast route in the new namespace");
        return false;
    }
    return true;
}
