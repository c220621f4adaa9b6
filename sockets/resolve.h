#pragma once
// Host texts typed by the user become address texts and names. A dotted text or an IPv6
// literal stands for itself; a name means its IPv4 address, its IPv6 one only when it has
// none.
#include <QString>
#include <optional>
#include <string>

// ipv6 false: IPv4 alone, for the tools that speak nothing else.
bool ResolveHost(std::string &address, std::string &name, const std::string &text, bool ipv6 = true);
std::string GetHostNameOf(const std::string &text);
bool IsDottedAddress(const std::string &text);
std::optional<std::string> ReverseLookupName(const std::string &dotted);
std::optional<std::string> ForwardLookupAddress(const std::string &name);
void ShowResolveError(const QString &text);
