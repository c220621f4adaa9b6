#include "sockets/commsocket.h"

#include "codecs/renderings.h"
#include "platform/cp932.h"
#include "platform/messagebox.h"
#include "sockets/peernames.h"
#include "sockets/sockethost.h"

#include <chrono>
#include <thread>

namespace {

// Streams are read in pieces of at most this size; the rest comes with later notifications.
constexpr int StreamReadLimit = 50000;
// A datagram must be read whole in one call: what does not fit is lost.
constexpr int DatagramReadLimit = 65536;

// Shared by every entry: all handlers run on the one UI thread.
char g_recvBuffer[DatagramReadLimit + 1];

} // namespace

void CCommSocket::OnReceive(int)
{
    CSocketHost *host = CSocketHost::Instance();
    CCommSocket *previous = host ? host->CurrentSocket() : nullptr;

    UpdateSockName();
    UpdatePeerName();

    const bool viewChange = host && host->GetViewChangeFlag();
    if (host && this != previous && viewChange) {
        host->SaveSendText();
        host->SetCurrentSocket(this);
        host->LoadSendText();
        host->Refresh();
        host->MarkCurrent(this);
    }
    if (host && host->IsPingWaiting() && host->PingAccumulateFlag() == 0) {
        ClearRecvData();
        host->Refresh();
    }

    const int limit = m_nSocketType == SOCK_TYPE_STREAM ? StreamReadLimit : DatagramReadLimit;
    const int n = Receive(g_recvBuffer, limit);
    if (n >= 0)
        g_recvBuffer[n] = '\0';
    if (n > 0)
        AppendToStore(m_strRecvRaw, g_recvBuffer, size_t(n));

    // Reused across notifications, like the receive buffer: no allocation per chunk.
    static std::string hexChunk;
    static std::string chrChunk;
    static std::string txtChunk;
    static const std::string txt2Chunk;
    RenderHex(g_recvBuffer, n, m_strRecvHex, hexChunk);
    RenderChr(g_recvBuffer, n, m_strRecvChr, chrChunk);
    RenderTxt(g_recvBuffer, n, m_strRecvTxt, txtChunk);

    if (m_bEcho) {
        if (n >= 0)
            SendData(g_recvBuffer, n);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    if (host && (this == previous || viewChange)) {
        switch (host->GetDispMode()) {
        case HEX:
            host->AppendToReceiveView(hexChunk);
            break;
        case CHR:
            host->AppendToReceiveView(chrChunk);
            break;
        case TXT:
            host->AppendToReceiveView(txtChunk);
            break;
        default:
            host->AppendToReceiveView(txt2Chunk);
            break;
        }
    }

    ++m_nRecvCount;
    if (!host)
        return;
    host->RefreshSocket(this);
    host->ShowReceiveLength(n);
    if (host->IsPingWaiting())
        host->PingReplyArrived(static_cast<unsigned char>(g_recvBuffer[8]));
}

void CCommSocket::OnAccept(int)
{
    CSocketHost *host = CSocketHost::Instance();
    auto *entry = new CCommSocket(*this);
    entry->m_nKind = TcpAccept;
    // An entry with no connection behind it would be listed for nothing.
    if (!Accept(*entry) || !host) {
        delete entry;
        return;
    }
    entry->AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE);
    entry->UpdateSockName();
    entry->UpdatePeerName();
    RequestPeerName(entry);
    host->SaveSendText();
    host->SetCurrentSocket(entry);
    host->AddSocket(entry);
}

void CCommSocket::OnConnect(int error)
{
    if (error == 0) {
        UpdatePeerName();
        return;
    }
    LxMessageBox(QStringLiteral("TCP Client Connect Error !!   \n\n IP= %1   Port= %2   ")
                     .arg(DecodeCp932(m_strHostIp), QString::number(m_nHostPort)),
                 MB_OK);
    OnClose(error);
}

void CCommSocket::OnClose(int)
{
    ReportUnsent();
    if (CSocketHost *host = CSocketHost::Instance())
        host->RemoveSocket(this);
}
