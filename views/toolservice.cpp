#include "views/toolservice.h"

#include "sockets/sockettable.h"
#include "views/framelink.h"
#include "views/infolistview.h"
#include "views/rxview.h"
#include "views/txview.h"

CToolService::CToolService(CSocketTable *table, CFrameLink *frame, CTxView *tx, CRxView *rx, CInfoListView *list)
    : m_pTable(table), m_pFrame(frame), m_pTxView(tx), m_pRxView(rx), m_pListView(list)
{
}

CCommSocket *CToolService::OpenSocket(SocketKind kind, uint32_t localPort, uint32_t hostPort,
                                      const std::string &hostIp, const std::string &hostPc)
{
    return m_pTable->Open(kind, localPort, hostPort, hostIp, hostPc);
}

void CToolService::CloseSocket(CCommSocket *entry) { m_pTable->Destroy(entry); }

bool CToolService::IsOpen(const CCommSocket *entry) const { return m_pTable->Contains(entry); }

CCommSocket *CToolService::FindPingSocket() const { return m_pListView->FindPingSocket(); }

CCommSocket *CToolService::CurrentSocket() const { return m_pFrame->CurrentSocket(); }

void CToolService::SetCurrentSocket(CCommSocket *entry)
{
    m_pFrame->SetCurrentSocket(entry);
    if (entry)
        m_pListView->MarkCurrent(entry);
    else
        m_pListView->UnmarkAll();
}

void CToolService::RefreshSocket(CCommSocket *entry) { m_pListView->RefreshSocket(entry); }

void CToolService::SaveSendText() { m_pTxView->SaveSendText(); }
void CToolService::LoadSendText() { m_pTxView->LoadSendText(); }
void CToolService::SetSendText(const std::string &text) { m_pTxView->SetSendText(text); }
std::string CToolService::SendText() const { return m_pTxView->GetSendText(); }
int CToolService::CtrlCodeFlag() const { return m_pTxView->GetCtrlCodeFlag(); }
void CToolService::SetCtrlCodeFlag(int flag) { m_pTxView->SetCtrlCodeFlag(flag); }
void CToolService::SendAll() { m_pTxView->SendAll(); }

int CToolService::DisplayMode() const { return m_pRxView->GetDispMode(); }
void CToolService::SetDisplayMode(int mode) { m_pRxView->SetDispMode(mode); }
void CToolService::RefreshReceived() { m_pRxView->Refresh(); }

void CToolService::RepaintPanes()
{
    m_pTxView->repaint();
    m_pRxView->repaint();
}
