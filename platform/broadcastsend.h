#pragma once
// The limited broadcast without a route to it (a bench network with no default route):
// the datagram goes out on every interface that is up and can broadcast.
#include <cstddef>
#include <netinet/in.h>

// Returns the byte count if at least one interface took the datagram, else -1 with the
// error of the last refusal in *error.
long SendOnEveryBroadcastInterface(int fd, const void *buffer, size_t length, int flags,
                                   const sockaddr_in &peer, int *error);
