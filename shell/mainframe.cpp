#include "shell/mainframe.h"

#include "platform/cp932.h"
#include "shell/filedrop.h"
#include "shell/lumotdoc.h"
#include "shell/parambar.h"
#include "shell/receivepacer.h"
#include "shell/settings.h"
#include "shell/statuspanes.h"
#include "shell/strings.h"
#include "sockets/commsocket.h"
#include "sockets/resolve.h"
#include "tools/pingdlg.h"
#include "tools/pingengine.h"
#include "views/infolistview.h"
#include "views/rxview.h"
#include "views/txview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

CMainFrame *g_frame = nullptr;

} // namespace

CMainFrame::CMainFrame(QWidget *parent) : QMainWindow(parent)
{
    g_frame = this;
    CFrameLink::SetInstance(this);
    CSocketHost::SetInstance(this);
    setObjectName(QStringLiteral("mainFrame"));
    // Files dropped on any pane or bar open as the send text.
    setAcceptDrops(true);
    qApp->installEventFilter(
        new CFileDropFilter(this, [this](const QString &path) { OpenSendTextFile(path); }));

    BuildPanes();
    BuildMenus();
    BuildToolBars();
    BuildParamBar();
    BuildStatusBar();
    m_pReceivePacer = new CReceivePacer(m_pRxView, m_pListView, m_pStatusPanes, this);
    // 650 by 650, widened where the parameter bar needs it: the whole bar stays clear of
    // the send instruction dialog, which overlaps the window's right edge.
    resize(std::max(650, m_pParamToolBar->sizeHint().width() - kSendDlgDx + 8), 650);

    m_router.SetViews({{m_pTxView, m_pTxView}, {m_pRxView, m_pRxView}, {m_pListView, m_pListView}});
    m_router.SetFrame(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { m_router.FocusChanged(now); });

    // Tool-bar buttons follow their update queries while the program is idle.
    m_pIdleTimer = new QTimer(this);
    m_pIdleTimer->setInterval(250);
    connect(m_pIdleTimer, &QTimer::timeout, this, [this] {
        UpdateToolBars();
        m_pStatusPanes->UpdateLocks();
    });
    m_pIdleTimer->start();

    SetDocumentTitle(QString());
    UpdateToolBars();
}

CMainFrame::~CMainFrame()
{
    // The list closes every socket; nothing may reach the frame from there any more.
    delete m_pSplitter;
    m_pSplitter = nullptr;
    if (CFrameLink::Instance() == this)
        CFrameLink::SetInstance(nullptr);
    if (CSocketHost::Instance() == this)
        CSocketHost::SetInstance(nullptr);
    if (g_frame == this)
        g_frame = nullptr;
}

CMainFrame *CMainFrame::Instance() { return g_frame; }

void CMainFrame::BuildPanes()
{
    m_pSplitter = new QSplitter(Qt::Vertical, this);
    m_pSplitter->setObjectName(QStringLiteral("59648"));
    m_pTxView = new CTxView(m_pSplitter);
    m_pRxView = new CRxView(m_pSplitter);
    m_pListView = new CInfoListView(m_pSplitter);
    m_pSplitter->addWidget(m_pTxView);
    m_pSplitter->addWidget(m_pRxView);
    m_pSplitter->addWidget(m_pListView);
    m_pSplitter->setSizes({190, 190, 100});
    m_pSplitter->setStretchFactor(0, 190);
    m_pSplitter->setStretchFactor(1, 190);
    m_pSplitter->setStretchFactor(2, 100);
    setCentralWidget(m_pSplitter);
}

void CMainFrame::BuildParamBar()
{
    m_pParamToolBar = new QToolBar(tr(" Socket Parameter Setting"), this);
    m_pParamToolBar->setObjectName(QStringLiteral("paramBar"));
    m_pParamToolBar->setMovable(true);
    m_pParamToolBar->setFloatable(true);
    m_pParamToolBar->setAllowedAreas(Qt::TopToolBarArea);
    m_pParamBar = new CParamBar(m_pParamToolBar);
    m_pParamToolBar->addWidget(m_pParamBar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_pParamToolBar);
    connect(m_pParamBar, &CParamBar::KindChanged, this, &CMainFrame::OnSocketTypeChange);
    connect(m_pParamBar, &CParamBar::CreateClicked, this, &CMainFrame::OnCreateSocket);
    m_pParamBar->KindBox()->setCurrentIndex(0);
    OnSocketTypeChange();
}

void CMainFrame::BuildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("59393"));
    m_pStatusPanes = new CStatusPanes(bar);
}

void CMainFrame::SetStatusMessage(const QString &text) { m_pStatusPanes->SetMessage(text); }

void CMainFrame::ShowReceiveLength(int length)
{
    m_pReceivePacer->LengthChanged(tr("  Recive Length= %1 ").arg(length, 8, 10, QLatin1Char(' ')));
}

int CMainFrame::GetDispMode() { return m_pRxView->GetDispMode(); }
int CMainFrame::GetViewChangeFlag() { return m_pRxView->GetViewChangeFlag(); }
void CMainFrame::Refresh() { m_pRxView->Refresh(); }
void CMainFrame::AppendToReceiveView(CCommSocket *socket, int64_t from)
{
    m_pRxView->AppendReceived(socket, from);
    m_pReceivePacer->ViewAppended();
}
void CMainFrame::SaveSendText() { m_pTxView->SaveSendText(); }
void CMainFrame::LoadSendText() { m_pTxView->LoadSendText(); }
void CMainFrame::MarkCurrent(CCommSocket *socket) { m_pListView->MarkCurrent(socket); }
void CMainFrame::AddSocket(CCommSocket *socket) { m_pListView->AddSocket(socket); }
void CMainFrame::RemoveSocket(CCommSocket *socket)
{
    m_pReceivePacer->Forget(socket);
    m_pListView->RemoveSocket(socket);
}

void CMainFrame::RefreshSocket(CCommSocket *socket) { m_pReceivePacer->RowChanged(socket); }

bool CMainFrame::IsPingWaiting()
{
    CPingDlg *ping = CPingDlg::Instance();
    return ping && ping->Engine().State() == Waiting;
}

int CMainFrame::PingAccumulateFlag() { return CPingDlg::AccumulateFlag(); }

void CMainFrame::PingReplyArrived(int ttl)
{
    CPingDlg *ping = CPingDlg::Instance();
    if (!ping)
        return;
    CPingEngine &engine = ping->Engine();
    engine.RecordReply();
    engine.SetState(Answered);
    engine.SetTtl(ttl);
}

std::string CMainFrame::GetHostIpText() const
{
    return EncodeCp932(m_pParamBar->HostIpEdit()->text()).toStdString();
}

void CMainFrame::SetHostIpText(const std::string &text)
{
    m_pParamBar->HostIpEdit()->setText(DecodeCp932(text));
}

int CMainFrame::GetHostPortField() const { return CParamBar::ReadNumber(m_pParamBar->HostPortEdit()); }
int CMainFrame::GetLocalPortField() const { return CParamBar::ReadNumber(m_pParamBar->LocalPortEdit()); }
void CMainFrame::SetHostPortField(int port) { m_pParamBar->HostPortEdit()->setText(QString::number(port)); }
void CMainFrame::SetLocalPortField(int port) { m_pParamBar->LocalPortEdit()->setText(QString::number(port)); }

void CMainFrame::OnSocketTypeChange()
{
    const int k = CParamBar::KindOfItem(m_pParamBar->KindBox()->currentIndex());
    m_pParamBar->HostIpEdit()->setEnabled(!IsListeningKind(k) && k != Broadcast);
    m_pParamBar->HostPortEdit()->setEnabled(!IsListeningKind(k));
    m_pParamBar->LocalPortEdit()->setEnabled(k != TcpClient && k != TlsClient && k != Broadcast);
}

void CMainFrame::OnCreateSocket()
{
    const int k = m_pParamBar->SelectedKind();
    // Both ports are checked whatever the kind, the local one first.
    const int localPort = GetLocalPortField();
    const int hostPort = GetHostPortField();
    if (!CCommSocket::CheckPortNo(uint32_t(localPort)) || !CCommSocket::CheckPortNo(uint32_t(hostPort)))
        return;

    const std::string hostText = GetHostIpText();
    std::string address;
    std::string hostName;
    if (!IsListeningKind(k) && k != Broadcast && !ResolveHost(address, hostName, hostText))
        return;
    if ((k < TcpServer || k > Broadcast) && k != TlsServer && k != TlsClient)
        return;

    auto *entry = new CCommSocket;
    entry->SetHostPc(IsListeningKind(k) || k == Broadcast ? std::string("***") : hostName);
    m_pTxView->SaveSendText();

    bool opened = false;
    switch (k) {
    case TcpServer:
        opened = entry->OpenTcpServer(uint32_t(localPort));
        break;
    case TcpClient:
        opened = entry->OpenTcpClient(uint32_t(hostPort), address);
        break;
    case UdpSocket:
        opened = entry->OpenUdpSocket(uint32_t(localPort), uint32_t(hostPort), address, m_socketOptions.multicast);
        break;
    case Broadcast:
        opened = entry->OpenBroadcast(uint32_t(localPort), uint32_t(hostPort));
        break;
    case TlsServer:
        opened = entry->OpenTlsServer(uint32_t(localPort), m_socketOptions.tls);
        break;
    case TlsClient:
        // The name as typed is what the certificate must carry.
        opened = entry->OpenTlsClient(uint32_t(hostPort), address, hostText, m_socketOptions.tls);
        break;
    default:
        break;
    }
    if (!opened) {
        delete entry;
        return;
    }
    // A listening socket is never current.
    if (!IsListeningKind(k))
        m_pCurrentSocket = entry;
    m_pListView->AddSocket(entry);
}

void CMainFrame::ClearMainWindow()
{
    if (m_pCurrentSocket) {
        m_pCurrentSocket->ClearSendText();
        m_pTxView->LoadSendText();
    } else {
        m_pTxView->SetEmptyText();
    }
}

void CMainFrame::ClearSubWindow()
{
    if (m_pCurrentSocket) {
        m_pCurrentSocket->ClearRecvData();
        m_pRxView->Refresh();
        m_pListView->RefreshSocket(m_pCurrentSocket);
    } else {
        m_pRxView->SetEmptyText();
    }
}

void CMainFrame::ClearBothWindows()
{
    ClearMainWindow();
    ClearSubWindow();
}

void CMainFrame::SetDocumentTitle(const QString &name)
{
    setWindowTitle((name.isEmpty() ? tr("無題") : name) + QStringLiteral(" - Lumox"));
}

void CMainFrame::SetActiveView(QWidget *view)
{
    m_router.SetActiveView(view);
    if (view)
        view->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::PostCommand(int id)
{
    QMetaObject::invokeMethod(this, [this, id] { Dispatch(id); }, Qt::QueuedConnection);
}

bool CMainFrame::OpenSendTextFile(const QString &path)
{
    CLumotDoc *document = CLumotDoc::Instance();
    return document && document->OpenDocumentFile(path);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // Leaving never asks whether to save the send text.
    m_pTxView->SetModified(false);
    SaveSettings(*this);
    event->accept();
}

bool CMainFrame::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        m_pStatusPanes->SetMessage(tip.isEmpty() ? IdleMessage() : tip);
        return true;
    }
    return QMainWindow::event(event);
}
