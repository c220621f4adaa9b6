#pragma once
// Host texts typed by the user become address texts and names (IPv4 only).
#include <QString>
#include <optional>
#include <string>

bool ResolveHost(std::string &address, std::string &name, const std::string &text);
std::string GetHostNameOf(const std::string &text);
bool IsDottedAddress(const std::string &text);
std::optional<std::string> ReverseLookupName(const std::string &dotted);
std::optional<std::string> ForwardLookupAddress(const std::string &name);
void ShowResolveError(const QString &text);
