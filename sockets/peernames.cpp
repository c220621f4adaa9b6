#include "sockets/peernames.h"

#include "platform/hostlookup.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto KeepNameFor = std::chrono::minutes(1);

struct KnownName
{
    std::string name; // empty: the address has no name
    Clock::time_point at;
};

// All on the UI thread.
std::map<std::string, KnownName> g_known;
std::map<std::string, std::vector<CCommSocket *>> g_waiting;

// Receives the answers; it lives for the run, as lookups may answer at any time.
QObject *AnswerContext()
{
    static QObject *const context = new QObject;
    return context;
}

void DropExpired(Clock::time_point now)
{
    // An answer exactly one minute old goes too.
    std::erase_if(g_known, [now](const auto &known) { return now - known.second.at >= KeepNameFor; });
}

void NameArrived(const std::string &address, const std::string &name)
{
    g_known[address] = KnownName{name, Clock::now()};
    auto it = g_waiting.find(address);
    if (it == g_waiting.end())
        return;
    const std::vector<CCommSocket *> entries = std::move(it->second);
    g_waiting.erase(it);
    for (CCommSocket *entry : entries) {
        entry->SetHostPc(name);
        if (CSocketTable *table = entry->Table())
            emit table->Changed(entry);
    }
}

} // namespace

void RequestPeerName(CCommSocket *entry)
{
    const std::string address = entry->GetHostIp();
    const Clock::time_point now = Clock::now();
    DropExpired(now);
    if (auto known = g_known.find(address); known != g_known.end()) {
        entry->SetHostPc(known->second.name);
        return;
    }
    entry->SetHostPc(std::string());
    std::vector<CCommSocket *> &waiting = g_waiting[address];
    waiting.push_back(entry);
    // With two or more entries waiting, the lookup for this address is already under way.
    if (waiting.size() > 1)
        return;
    LookupNameLater(address, AnswerContext(), [address](std::optional<std::string> name) {
        // A lookup without a name is stored as an empty one, so the address is not asked again for
        // a minute.
        NameArrived(address, name.value_or(std::string()));
    });
}

void CancelPeerName(CCommSocket *entry)
{
    for (auto &waiting : g_waiting)
        std::erase(waiting.second, entry);
}
