#include "sockets/entryobservers.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<CEntryObserver *> &Observers()
{
    static std::vector<CEntryObserver *> observers;
    return observers;
}

} // namespace

void AddEntryObserver(CEntryObserver *observer)
{
    auto &list = Observers();
    if (std::find(list.begin(), list.end(), observer) == list.end())
        list.push_back(observer);
}

void RemoveEntryObserver(CEntryObserver *observer)
{
    auto &list = Observers();
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

void NotifyEntryReceived(CCommSocket &entry, const char *data, int n)
{
    // A copy: an observer may remove itself while it is told.
    const auto list = Observers();
    for (CEntryObserver *o : list)
        o->EntryReceived(entry, data, n);
}

void NotifyEntryClosing(CCommSocket &entry)
{
    const auto list = Observers();
    for (CEntryObserver *o : list)
        o->EntryClosing(entry);
}
