#pragma once
// What the socket handlers use of the rest of the program: the main frame, the two
// views, the socket list and the ping tool. The main frame implements it.
#include <cstdint>
#include <string>

class CCommSocket;

class CSocketHost
{
public:
    virtual ~CSocketHost() = default;

    static CSocketHost *Instance();
    static void SetInstance(CSocketHost *host);

    // main frame
    virtual CCommSocket *CurrentSocket() = 0;
    virtual void SetCurrentSocket(CCommSocket *socket) = 0;
    // Shown at the next frame, as are the list row and the receive view's append: the
    // handler runs for every receive, the window follows at its own pace.
    virtual void ShowReceiveLength(int length) = 0;
    // receive view
    virtual int GetDispMode() = 0;
    virtual int GetViewChangeFlag() = 0;
    virtual void Refresh() = 0;
    // The current entry's history has grown from raw offset from: caret to the end,
    // scroll, show the new text.
    virtual void AppendToReceiveView(CCommSocket *socket, int64_t from) = 0;
    // send view
    virtual void SaveSendText() = 0;
    virtual void LoadSendText() = 0;
    // socket list
    virtual void MarkCurrent(CCommSocket *socket) = 0;
    virtual void AddSocket(CCommSocket *socket) = 0;
    virtual void RemoveSocket(CCommSocket *socket) = 0;
    virtual void RefreshSocket(CCommSocket *socket) = 0;
    // ping tool: an open dialog whose engine waits for a reply
    virtual bool IsPingWaiting() = 0;
    virtual int PingAccumulateFlag() = 0;
    virtual void PingReplyArrived(int ttl) = 0; // RecordReply, state Answered, SetTtl
};
