#include "shell/mainframe.h"

#include "history/historybudget.h"
#include "history/historyproblems.h"
#include "platform/cp932.h"
#include "shell/autoreplyservice.h"
#include "shell/capturemenu.h"
#include "shell/filedrop.h"
#include "shell/historystatus.h"
#include "shell/lumotdoc.h"
#include "shell/parambar.h"
#include "shell/receivepacer.h"
#include "shell/settings.h"
#include "shell/statuspanes.h"
#include "shell/strings.h"
#include "sockets/commsocket.h"
#include "sockets/resolve.h"
#include "sockets/sockettable.h"
#include "tools/pingdlg.h"
#include "tools/pingengine.h"
#include "views/currententry.h"
#include "views/infolistview.h"
#include "views/messagebox.h"
#include "views/placement.h"
#include "views/problemboxes.h"
#include "views/rxview.h"
#include "views/toolservice.h"
#include "views/txview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

CMainFrame *g_frame = nullptr;

// Resource ids the panes' splitter and the status bar are known by.
constexpr int kFirstPaneId = 59648;
constexpr int kStatusBarId = ID_VIEW_STATUS_BAR;

} // namespace

CMainFrame::CMainFrame(QWidget *parent) : QMainWindow(parent)
{
    g_frame = this;
    CFrameLink::SetInstance(this);
    m_pHistoryBudget = std::make_shared<CHistoryBudget>();
    m_pSocketTable = new CSocketTable(m_pHistoryBudget, this);
    setObjectName(QStringLiteral("mainFrame"));
    // Files dropped on any pane or bar open as the send text.
    setAcceptDrops(true);
    qApp->installEventFilter(
        new CFileDropFilter(this, [this](const QString &path) { OpenSendTextFile(path); }));
    CentreDialogsOn(this);

    BuildPanes();
    BuildMenus();
    BuildToolBars();
    BuildParamBar();
    BuildStatusBar();
    m_pReceivePacer = new CReceivePacer(m_pRxView, m_pListView, m_pStatusPanes, this);
    ConnectSocketTable();
    m_pToolService = std::make_unique<CToolService>(m_pSocketTable, this, m_pTxView, m_pRxView, m_pListView);
    m_pAutoReply = new CAutoReplyService(*this, m_pSocketTable, this);
    // What a closed connection received stays until the user discards it.
    m_pSocketTable->SetKeepClosedCaptures(true);
    m_pCaptureMenu = new CCaptureMenu(*this, m_pSocketTable, m_pFileMenu, Action(ID_FILE_SAVE_RECEIVED));
    m_pHistoryStatus = new CHistoryStatus(*this, m_pSocketTable, statusBar());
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
    SetResolving(false);
    // Stores may outlive the frame; what they find then goes to stderr.
    m_pHistoryBudget->SetProblems(nullptr);
    // The sockets close after the panes; nothing they do may reach the frame any more.
    m_pSocketTable->disconnect(this);
    m_pSocketTable->disconnect(m_pCaptureMenu);
    m_pSocketTable->disconnect(m_pHistoryStatus);
    delete m_pSplitter;
    m_pSplitter = nullptr;
    delete m_pSocketTable;
    m_pSocketTable = nullptr;
    if (CFrameLink::Instance() == this)
        CFrameLink::SetInstance(nullptr);
    if (g_frame == this)
        g_frame = nullptr;
}

CMainFrame *CMainFrame::Instance() { return g_frame; }

void CMainFrame::BuildPanes()
{
    m_pSplitter = new QSplitter(Qt::Vertical, this);
    m_pSplitter->setObjectName(QString::number(kFirstPaneId));
    m_pTxView = new CTxView(m_pSplitter);
    // What the send pane could not take in is said in the status bar.
    connect(m_pTxView, &CSendEdit::inputRefused, this, &CMainFrame::SetStatusMessage);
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
    // In the order of the switching steps: send pane, receive pane, the list's mark.
    m_pCurrentEntry = new CCurrentEntry(*this, this);
    m_pTxView->Follow(m_pCurrentEntry);
    m_pRxView->Follow(m_pCurrentEntry);
    m_pListView->SetCurrentEntry(m_pCurrentEntry);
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
    // The bar's constructor has already selected row 0, so this sends no change signal. The direct
    // call on the next line is what gives the fields their first enabled state.
    m_pParamBar->KindBox()->setCurrentIndex(0);
    OnSocketTypeChange();
}

void CMainFrame::BuildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QString::number(kStatusBarId));
    m_pStatusPanes = new CStatusPanes(bar);
}

void CMainFrame::SetStatusMessage(const QString &text) { m_pStatusPanes->SetMessage(text); }

void CMainFrame::ShowReceiveLength(int length)
{
    // A fast stream brings the same length read after read: its text is made once.
    if (length != m_nLengthShown || m_strLengthShown.isEmpty()) {
        m_strLengthShown = tr("  Recive Length= %1 ").arg(length, 8, 10, QLatin1Char(' '));
        m_nLengthShown = length;
    }
    m_pReceivePacer->LengthChanged(m_strLengthShown);
}

void CMainFrame::ConnectSocketTable()
{
    // A gone entry's pending redraw is dropped before its row goes.
    connect(m_pSocketTable, &CSocketTable::Removed, m_pReceivePacer, &CReceivePacer::Forget);
    m_pListView->SetSocketTable(m_pSocketTable);
    // Row redraws keep to the receive pacer's frames.
    connect(m_pSocketTable, &CSocketTable::Changed, m_pReceivePacer, &CReceivePacer::RowChanged);
    connect(m_pSocketTable, &CSocketTable::Receiving, this, &CMainFrame::OnEntryReceiving);
    connect(m_pSocketTable, &CSocketTable::Received, this, &CMainFrame::OnEntryReceived);
    connect(m_pSocketTable, &CSocketTable::PingReply, this,
            [this](CCommSocket *, int ttl) { OnPingReply(ttl); });
    connect(m_pSocketTable, &CSocketTable::SendProgress, this, &CMainFrame::OnSendProgress);
    connect(m_pSocketTable, &CSocketTable::SendFinished, this, &CMainFrame::OnSendFinished);
    ShowTableProblems(m_pSocketTable, this);
    m_pHistoryProblems = new CHistoryProblems(this);
    m_pHistoryBudget->SetProblems(m_pHistoryProblems);
    ShowHistoryProblems(m_pHistoryProblems, this);
}

// A stream send that the socket could not take at once: the status follows it, at
// most every 100 ms, so that "sent" is said only when the bytes have gone.
void CMainFrame::OnSendProgress(CCommSocket *entry, qint64 gone, qint64 queued)
{
    if (entry != m_pCurrentSocket)
        return;
    if (m_sendStatusShown.isValid() && m_sendStatusShown.elapsed() < 100 && gone < queued)
        return;
    m_sendStatusShown.start();
    m_nSendRunQueued = queued;
    SetStatusMessage(tr("送信中  %1 / %2 Byte").arg(gone).arg(queued));
}

void CMainFrame::OnSendFinished(CCommSocket *entry, qint64 unsent)
{
    if (entry != m_pCurrentSocket)
        return;
    m_sendStatusShown.invalidate();
    SetStatusMessage(unsent == 0 ? tr("   %1 Byte  送信しました ").arg(m_nSendRunQueued)
                                 : tr("送信中止  未送信= %1 Byte").arg(unsent));
}

// Before the read: an entry that receives becomes current unless the view is locked,
// and a ping reply that is to stand alone starts an empty history.
void CMainFrame::OnEntryReceiving(CCommSocket *entry)
{
    if (entry != m_pCurrentSocket && m_pRxView->GetViewChangeFlag())
        m_pCurrentEntry->Switch(entry);
    if (IsPingWaiting() && CPingDlg::AccumulateFlag() == 0) {
        entry->ClearRecvData();
        m_pRxView->Refresh();
    }
}

void CMainFrame::OnEntryReceived(CCommSocket *entry, qint64 offset, int count)
{
    if (entry == m_pCurrentSocket) {
        m_pRxView->AppendReceived(entry, offset);
        m_pReceivePacer->ViewAppended();
    }
    m_pReceivePacer->RowChanged(entry);
    ShowReceiveLength(count);
}

bool CMainFrame::IsPingWaiting()
{
    CPingDlg *ping = CPingDlg::Instance();
    return ping && ping->Engine().State() == Waiting;
}

void CMainFrame::OnPingReply(int ttl)
{
    if (!IsPingWaiting())
        return;
    CPingEngine &engine = CPingDlg::Instance()->Engine();
    engine.RecordReply();
    engine.SetState(Answered);
    engine.SetTtl(ttl);
}

std::string CMainFrame::GetHostIpText() const
{
    // Bytes that CP932 does not decode come back as they were read.
    return CSendEdit::EncodeText(m_pParamBar->HostIpEdit()->text());
}

void CMainFrame::SetHostIpText(const std::string &text)
{
    m_pParamBar->HostIpEdit()->setText(CSendEdit::DecodeText(text));
}

int CMainFrame::GetHostPortField() const { return CParamBar::ReadNumber(m_pParamBar->HostPortEdit()); }
int CMainFrame::GetLocalPortField() const { return CParamBar::ReadNumber(m_pParamBar->LocalPortEdit()); }
void CMainFrame::SetHostPortField(int port) { m_pParamBar->HostPortEdit()->setText(QString::number(port)); }
void CMainFrame::SetLocalPortField(int port) { m_pParamBar->LocalPortEdit()->setText(QString::number(port)); }

void CMainFrame::OnSocketTypeChange()
{
    const int k = CParamBar::KindOfItem(m_pParamBar->KindBox()->currentIndex());
    // A relay listens and has a host to relay to.
    const bool relay = IsRelayKind(k);
    m_pParamBar->HostIpEdit()->setEnabled(relay || (!IsListeningKind(k) && k != Broadcast));
    m_pParamBar->HostPortEdit()->setEnabled(relay || !IsListeningKind(k));
    m_pParamBar->LocalPortEdit()->setEnabled(k != TcpClient && k != TlsClient && k != Broadcast);
}

void CMainFrame::OnCreateSocket()
{
    if (m_bResolving)
        return;
    const int k = m_pParamBar->SelectedKind();
    // Both ports are checked whatever the kind, the local one first.
    const int localPort = GetLocalPortField();
    const int hostPort = GetHostPortField();
    if (!m_pSocketTable->CheckPortNo(uint32_t(localPort)) || !m_pSocketTable->CheckPortNo(uint32_t(hostPort)))
        return;
    if ((IsListeningKind(k) && !IsRelayKind(k)) || k == Broadcast) {
        OpenCreated(k, localPort, hostPort, std::string(), std::string());
        return;
    }
    // The lookups run on a helper thread: the window and the other sockets go on meanwhile.
    SetResolving(true);
    const std::string typed = GetHostIpText();
    ResolveHostLater(typed, true, this, [this, k, localPort, hostPort, typed](const ResolvedHost &host) {
        SetResolving(false);
        if (!host.found) {
            ShowHostNotFound();
            return;
        }
        // A TLS client checks the server's certificate against the name as typed.
        OpenCreated(k, localPort, hostPort, host.address, host.name, typed);
    });
}

void CMainFrame::OpenCreated(int kind, int localPort, int hostPort, const std::string &address,
                             const std::string &hostName, const std::string &typedHost)
{
    if ((kind < TcpServer || kind > Broadcast) && kind != TlsServer && kind != TlsClient && kind != TcpRelay
        && kind != TlsRelay && kind != UdpRelay)
        return;
    m_pCurrentEntry->Store();
    m_pSocketTable->Open(SocketKind(kind), uint32_t(localPort), uint32_t(hostPort), address,
                         (IsListeningKind(kind) && !IsRelayKind(kind)) || kind == Broadcast ? std::string("***") : hostName,
                         m_socketOptions, typedHost);
}

void CMainFrame::SetResolving(bool resolving)
{
    if (m_bResolving == resolving)
        return;
    m_bResolving = resolving;
    m_pParamBar->CreateButton()->setEnabled(!resolving);
    if (resolving)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CMainFrame::ClearMainWindow()
{
    if (m_pCurrentSocket) {
        // The socket's stored text is emptied first and the pane reloaded from it. Clearing the
        // pane alone would let the old text return at the next load.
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
        // A closed connection shown goes from both panes.
        m_pTxView->ShowCaptureText(nullptr);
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
    // The router is told directly because focusChanged does not come while the window is inactive,
    // when setFocus only notes the widget for later.
    m_router.SetActiveView(view);
    if (view)
        view->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::PostCommand(int id)
{
    // Queued on the frame, so the command starts after the calling handler has returned to the
    // event loop; Qt discards the call if the frame is destroyed first.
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
    // SaveSettings is given the frame itself, so it runs here while the widgets still exist; the
    // destructor deletes the panes first.
    SaveSettings(*this);
    event->accept();
}

bool CMainFrame::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        // Qt sends an empty tip when the pointer leaves an item, and the idle text then takes its
        // place. Returning true keeps QMainWindow from showing the tip itself, which would cover
        // the panes.
        m_pStatusPanes->SetMessage(tip.isEmpty() ? IdleMessage() : tip);
        return true;
    }
    return QMainWindow::event(event);
}
