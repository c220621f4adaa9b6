#pragma once
// Host texts typed by the user become address texts and names. A dotted text or an IPv6
// literal stands for itself; a name means its IPv4 address, its IPv6 one only when it has
// none.
#include <functional>
#include <optional>
#include <string>

class QObject;

// ipv6 false: IPv4 alone, for the tools that speak nothing else. False: nothing known,
// the caller tells the user.
bool ResolveHost(std::string &address, std::string &name, const std::string &text, bool ipv6 = true);
// ResolveHost on a helper thread: done runs on the UI thread with the outcome once the
// lookups end, unless context is gone by then.
struct ResolvedHost
{
    bool found = false;
    std::string address;
    std::string name;
};
void ResolveHostLater(const std::string &text, bool ipv6, QObject *context,
                      std::function<void(const ResolvedHost &)> done);
std::string GetHostNameOf(const std::string &text);
bool IsDottedAddress(const std::string &text);
std::optional<std::string> ReverseLookupName(const std::string &dotted);
std::optional<std::string> ForwardLookupAddress(const std::string &name);
