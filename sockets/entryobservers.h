#pragma once
// Parts of the program below the window that follow what the entries receive and when
// they go away: the automatic replies and the repeated sends.
class CCommSocket;

class CEntryObserver
{
public:
    virtual ~CEntryObserver() = default;
    // After the receive handler kept the bytes (and echoed them); n may be 0 or negative.
    virtual void EntryReceived(CCommSocket &entry, const char *data, int n) = 0;
    // The entry is being destroyed: nothing may touch it afterwards.
    virtual void EntryClosing(CCommSocket &entry) = 0;
};

void AddEntryObserver(CEntryObserver *observer);
void RemoveEntryObserver(CEntryObserver *observer);
void NotifyEntryReceived(CCommSocket &entry, const char *data, int n);
void NotifyEntryClosing(CCommSocket &entry);
