#pragma once
// What the tool dialogs may do with the window: open, find and close socket entries, make
// one current, and use the send pane and the receive pane as a send of their own needs.
// The dialogs get it handed in; they never reach the panes themselves.
#include "sockets/commsocket.h"

#include <cstdint>
#include <string>

class CFrameLink;
class CInfoListView;
class CRxView;
class CSocketTable;
class CTxView;

class CToolService
{
public:
    CToolService(CSocketTable *table, CFrameLink *frame, CTxView *tx, CRxView *rx, CInfoListView *list);

    // Opens an entry of a kind; it is listed and becomes current as every new entry does.
    // Null after the open's own message.
    CCommSocket *OpenSocket(SocketKind kind, uint32_t localPort, uint32_t hostPort, const std::string &hostIp,
                            const std::string &hostPc);
    void CloseSocket(CCommSocket *entry);
    bool IsOpen(const CCommSocket *entry) const;
    // The first listed Ping Socket in row order, or null.
    CCommSocket *FindPingSocket() const;
    CCommSocket *CurrentSocket() const;
    // Makes the entry current and marks its row; null leaves no socket current.
    void SetCurrentSocket(CCommSocket *entry);
    // Redraws the entry's row.
    void RefreshSocket(CCommSocket *entry);

    // The send pane: its text into and out of the current entry, its text, its
    // code-conversion flag, and the whole-text send to the current entry.
    void SaveSendText();
    void LoadSendText();
    void SetSendText(const std::string &text);
    std::string SendText() const;
    int CtrlCodeFlag() const;
    void SetCtrlCodeFlag(int flag);
    void SendAll();

    // The receive pane.
    int DisplayMode() const;
    void SetDisplayMode(int mode);
    void RefreshReceived();
    // Paints both panes now, so what is about to be sent shows first.
    void RepaintPanes();

private:
    CSocketTable *m_pTable;
    CFrameLink *m_pFrame;
    CTxView *m_pTxView;
    CRxView *m_pRxView;
    CInfoListView *m_pListView;
};
