/*
 * Runs resolver calls on detached helper threads, so that a caller can stop waiting after a
 * timeout. Caller and helper share one result object: the helper fills it under its mutex and
 * signals, the caller waits on it and copies out what it asked for. Forward lookups of both
 * families pass through one map that joins equal requests and keeps good answers for a while;
 * reverse lookups start afresh each time. The variant with a callback does not wait but posts the
 * outcome to the context object's event loop.
 */
#include "platform/hostlookup.h"

#include "platform/hostaddress.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// How long a forward answer is trusted without asking again.
constexpr auto KeepAnswerFor = std::chrono::minutes(1);

struct LookupResult
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool found = false;
    uint32_t address = 0;
    std::string text; // an IPv6 answer
    std::string name;
    Clock::time_point finishedAt;
};

using Work = std::function<void(LookupResult &)>;

// Runs work on a helper thread and publishes its result; then calls after, there.
void StartLookup(const std::shared_ptr<LookupResult> &shared, const Work &work,
                 const std::function<void()> &after)
{
    auto run = [shared, work, after] {
        // The resolver works on a local result with no lock held. A waiter must retake the mutex
        // even to time out, so holding it during the call would stretch the timeout.
        LookupResult local;
        work(local);
        {
            std::lock_guard lock(shared->mutex);
            shared->found = local.found;
            shared->address = local.address;
            shared->text = std::move(local.text);
            shared->name = std::move(local.name);
            shared->finishedAt = Clock::now();
            shared->finished = true;
        }
        shared->done.notify_all();
        if (after)
            after();
    };
    try {
        // The thread's own copy of shared keeps the result alive after a caller has timed out and
        // gone.
        std::thread(run).detach();
    } catch (const std::system_error &) {
        // With no thread to be had, the work runs on the caller's thread, which blocks until it is
        // done; the wait that follows then finds a finished result.
        run();
    }
}

bool WaitFor(LookupResult &result, int timeoutMs, uint32_t *address, std::string *name,
             std::string *text = nullptr)
{
    std::unique_lock lock(result.mutex);
    // The predicate lets an already finished result through at once. A timeout and a miss both
    // return false and leave the outputs untouched.
    if (!result.done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return result.finished; })
        || !result.found)
        return false;
    if (address)
        *address = result.address;
    if (name)
        *name = result.name;
    if (text)
        *text = result.text;
    return true;
}

// Forward lookups by name, under way or answered: a second ask joins the first, and an
// answer stays for a minute. A miss is dropped, so the next ask tries again.
std::mutex g_forwardMutex;
std::map<std::string, std::shared_ptr<LookupResult>> g_forward;

std::shared_ptr<LookupResult> ForwardLookup(const std::string &key, const Work &work)
{
    auto shared = std::make_shared<LookupResult>();
    {
        std::lock_guard lock(g_forwardMutex);
        auto it = g_forward.find(key);
        if (it != g_forward.end()) {
            // Lock order is the map first, then the result. The cleanup below takes the map's lock
            // without holding a result's.
            std::lock_guard resultLock(it->second->mutex);
            // A lookup still running is joined and an answer found 59 seconds ago is reused; one
            // found 61 seconds ago is replaced by a new lookup.
            if (!it->second->finished
                || (it->second->found && Clock::now() - it->second->finishedAt < KeepAnswerFor))
                return it->second;
        }
        g_forward[key] = shared;
    }
    // Started after the map's lock is released: if the work runs on this thread, the cleanup takes
    // that same lock, which is not recursive.
    StartLookup(shared, work, [key, weak = std::weak_ptr<LookupResult>(shared)] {
        const auto result = weak.lock();
        if (!result || result->found)
            return;
        std::lock_guard lock(g_forwardMutex);
        auto it = g_forward.find(key);
        // Between a miss being published and this point, another ask may have put a new lookup
        // under the key; only the entry of this lookup is erased.
        if (it != g_forward.end() && it->second == result)
            g_forward.erase(it);
    });
    return shared;
}

// The first address of name in family: IPv4 as a number, IPv6 as its text.
void Resolve(const std::string &name, int family, LookupResult &result)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    // The official name comes in the first list entry, the one read below.
    hints.ai_flags = AI_CANONNAME;
    addrinfo *list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list)
        return;
    unsigned port = 0;
    if (family == AF_INET) {
        result.address = reinterpret_cast<const sockaddr_in *>(list->ai_addr)->sin_addr.s_addr;
        result.found = true;
    } else {
        result.found = SocketAddressText(list->ai_addr, &result.text, &port);
    }
    if (result.found)
        result.name = list->ai_canonname ? list->ai_canonname : name;
    ::freeaddrinfo(list);
}

void ReverseLookup(const sockaddr *address, socklen_t length, LookupResult &result)
{
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail instead of coming back as numeric text.
    if (::getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        return;
    result.found = true;
    result.name = host;
}

} // namespace

bool LookupHostByName(const std::string &name, uint32_t *address, std::string *officialName,
                      int timeoutMs)
{
    if (name.empty())
        return false;
    const auto shared = ForwardLookup(name, [name](LookupResult &result) { Resolve(name, AF_INET, result); });
    return WaitFor(*shared, timeoutMs, address, officialName);
}

bool LookupNameByAddress(uint32_t address, std::string *name, int timeoutMs)
{
    auto shared = std::make_shared<LookupResult>();
    StartLookup(shared, [address](LookupResult &result) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = address;
        ReverseLookup(reinterpret_cast<const sockaddr *>(&peer), sizeof peer, result);
    }, nullptr);
    return WaitFor(*shared, timeoutMs, nullptr, name);
}

bool LookupHost6ByName(const std::string &name, std::string *address, std::string *officialName,
                       int timeoutMs)
{
    if (name.empty())
        return false;
    // The prefix keeps the two families apart in the shared map: "host" holds the IPv4 answer,
    // "[6]host" the IPv6 one.
    const auto shared =
        ForwardLookup("[6]" + name, [name](LookupResult &result) { Resolve(name, AF_INET6, result); });
    return WaitFor(*shared, timeoutMs, nullptr, officialName, address);
}

bool LookupNameByAddressText(const std::string &address, std::string *name, int timeoutMs)
{
    const auto numeric = NumericAddress(address);
    if (!numeric)
        return false;
    auto shared = std::make_shared<LookupResult>();
    StartLookup(shared, [numeric](LookupResult &result) {
        ReverseLookup(numeric->Get(), numeric->length, result);
    }, nullptr);
    return WaitFor(*shared, timeoutMs, nullptr, name);
}

bool HostTextToAddress(const char *host, uint32_t *address)
{
    if (!host || !*host)
        return false;
    in_addr dotted;
    if (::inet_aton(host, &dotted)) {
        *address = dotted.s_addr;
        return true;
    }
    return LookupHostByName(host, address, nullptr);
}

void LookupNameLater(const std::string &address, QObject *context,
                     std::function<void(std::optional<std::string>)> done)
{
    auto shared = std::make_shared<LookupResult>();
    StartLookup(shared, [address](LookupResult &result) {
        // A text that is no address leaves found false, so done still gets its call, with an empty
        // optional.
        if (const auto numeric = NumericAddress(address))
            ReverseLookup(numeric->Get(), numeric->length, result);
    }, [shared, context, done = std::move(done)] {
        std::optional<std::string> name;
        if (shared->found)
            name = shared->name;
        // context is a bare pointer and has to exist until the lookup ends. Once the call is
        // queued, Qt drops it if context is destroyed.
        QMetaObject::invokeMethod(context, [done, name] { done(name); }, Qt::QueuedConnection);
    });
}
