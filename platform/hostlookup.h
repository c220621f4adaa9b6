#pragma once
// Name and address lookups. The blocking ones wait at most timeoutMs on the calling
// thread; the resolver itself runs on a helper thread, and an answer that comes after
// the wait is kept for a minute, so that asking again soon finds it.
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// IPv4; address is in network byte order.
bool LookupHostByName(const std::string &name, uint32_t *address, std::string *officialName,
                      int timeoutMs = 2000);
bool LookupNameByAddress(uint32_t address, std::string *name, int timeoutMs = 2000);
// IPv6: address is the shortest standard text.
bool LookupHost6ByName(const std::string &name, std::string *address, std::string *officialName,
                       int timeoutMs = 2000);
// Either family, from a numeric address text.
bool LookupNameByAddressText(const std::string &address, std::string *name, int timeoutMs = 2000);
// Dotted text (inet_aton forms, 255.255.255.255 included), else a name lookup.
bool HostTextToAddress(const char *host, uint32_t *address);

// Looks the name of an address text up without blocking: done runs on context's thread
// with the name, or none when there is none. context must outlive every lookup.
void LookupNameLater(const std::string &address, QObject *context,
                     std::function<void(std::optional<std::string>)> done);
