#pragma once
// The entry whose send text the send pane edits and whose history the receive pane shows.
// Every change of it goes through here, and the panes follow the signals (connected in
// the order send pane, receive pane, list, which is the order of the switching steps):
// nobody calls a pane to make it follow. The pointer itself stays the frame's.
#include <QObject>

class CCommSocket;
class CFrameLink;

class CCurrentEntry : public QObject
{
    Q_OBJECT
public:
    explicit CCurrentEntry(CFrameLink &frame, QObject *parent = nullptr);

    CCommSocket *Get() const;
    // The switching steps: Leaving with the old entry still current, the frame's pointer,
    // then Switched.
    void Switch(CCommSocket *entry);
    // Leaving alone: the send pane hands what it holds to the current entry.
    void Store();
    // The panes show the current entry again, which changed without a switch.
    void Follow();
    // No entry is current any more; the panes empty.
    void Clear();
    // The entry goes (its row is removed): nothing may keep it.
    void Forget(const CCommSocket *entry);

signals:
    void Leaving(CCommSocket *entry);
    void Switched(CCommSocket *entry);
    void Cleared();
    void Forgotten(const CCommSocket *entry);

private:
    CFrameLink &m_frame;
};
