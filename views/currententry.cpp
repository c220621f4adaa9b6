#include "views/currententry.h"

#include "views/framelink.h"

CCurrentEntry::CCurrentEntry(CFrameLink &frame, QObject *parent) : QObject(parent), m_frame(frame) {}

CCommSocket *CCurrentEntry::Get() const { return m_frame.CurrentSocket(); }

void CCurrentEntry::Switch(CCommSocket *entry)
{
    emit Leaving(Get());
    m_frame.SetCurrentSocket(entry);
    emit Switched(entry);
}

void CCurrentEntry::Store() { emit Leaving(Get()); }

void CCurrentEntry::Follow() { emit Switched(Get()); }

void CCurrentEntry::Clear()
{
    m_frame.SetCurrentSocket(nullptr);
    emit Cleared();
}

void CCurrentEntry::Forget(const CCommSocket *entry) { emit Forgotten(entry); }
