#include "sockets/resolve.h"

#include "platform/asyncsocket.h"
#include "platform/hostaddress.h"

#include <QPointer>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <system_error>
#include <thread>

bool IsDottedAddress(const std::string &text)
{
    // inet_addr cannot tell 255.255.255.255 from a failure, so that text is no address.
    return ::inet_addr(text.c_str()) != INADDR_NONE;
}

// No value means either that the text is no dotted address or that the lookup found no name;
// callers cannot tell the two apart.
std::optional<std::string> ReverseLookupName(const std::string &dotted)
{
    if (!IsDottedAddress(dotted))
        return std::nullopt;
    std::string name;
    if (!LookupNameByAddress(::inet_addr(dotted.c_str()), &name))
        return std::nullopt;
    return name;
}

std::optional<std::string> ForwardLookupAddress(const std::string &name)
{
    uint32_t address = 0;
    if (!LookupHostByName(name, &address, nullptr))
        return std::nullopt;
    in_addr in;
    // The address goes over unchanged because inet_ntop expects network byte order, as s_addr
    // holds it.
    in.s_addr = address;
    char text[INET_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET, &in, text, sizeof text))
        return std::nullopt;
    return std::string(text);
}

namespace {

// What cannot be a host name is not looked up: no name holds these.
bool CouldBeName(const std::string &text)
{
    return text.find_first_of(":[]%") == std::string::npos;
}

} // namespace

std::string GetHostNameOf(const std::string &text)
{
    std::string name;
    if (IsDottedAddress(text)) {
        if (auto found = ReverseLookupName(text))
            name = *found;
    } else if (const auto literal = Ipv6LiteralText(text)) {
        if (!LookupNameByAddressText(*literal, &name))
            name.clear();
    } else if (!CouldBeName(text) || !LookupHostByName(text, nullptr, &name)) {
        // Whatever a failed lookup may have left in the string is dropped, so failure reads as an
        // empty name.
        name.clear();
    }
    return name;
}

namespace {

bool ResolveQuietly(std::string &address, std::string &name, const std::string &text, bool ipv6)
{
    if (IsDottedAddress(text)) {
        address = text;
        if (auto found = ReverseLookupName(text))
            name = *found;
        return true;
    }
    if (const auto literal = Ipv6LiteralText(text); literal && ipv6) {
        address = *literal;
        std::string found;
        if (LookupNameByAddressText(*literal, &found))
            name = found;
        return true;
    }
    name = text;
    if (CouldBeName(text)) {
        std::string found;
        if (auto v4 = ForwardLookupAddress(text))
            address = *v4;
        else if (ipv6 && LookupHost6ByName(text, &found, nullptr))
            address = found;
    }
    return !address.empty();
}

// Receives the answers of ResolveHostLater; it lives for the run, as lookups may answer
// at any time.
QObject *AnswerContext()
{
    static QObject *const context = new QObject;
    return context;
}

} // namespace

bool ResolveHost(std::string &address, std::string &name, const std::string &text, bool ipv6)
{
    return ResolveQuietly(address, name, text, ipv6);
}

void ResolveHostLater(const std::string &text, bool ipv6, QObject *context,
                      std::function<void(const ResolvedHost &)> done)
{
    // The helper thread holds only the job; the context is looked at on the UI thread.
    struct Job
    {
        QPointer<QObject> context;
        std::function<void(const ResolvedHost &)> done;
    };
    auto job = std::make_shared<Job>(Job{context, std::move(done)});
    QObject *answers = AnswerContext();
    auto run = [job, answers, text, ipv6]() mutable {
        ResolvedHost result;
        result.found = ResolveQuietly(result.address, result.name, text, ipv6);
        // The job goes back whole, so that its pointer is only ever touched there.
        QMetaObject::invokeMethod(
            answers,
            [job = std::move(job), result] {
                if (job->context)
                    job->done(result);
            },
            Qt::QueuedConnection);
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error &) {
        run();
    }
}
