#pragma once
// The one top-level window: two tool bars, the socket parameter bar, the status bar and
// the three panes (send view, receive view, socket list). It holds the socket table and
// the current socket, carries out what the table's signals ask of the window, the Create
// command and its own menu and tool-bar commands.
#include "shell/cmdrouter.h"
#include "sockets/socketoptions.h"
#include "views/cmdtarget.h"
#include "views/framelink.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>

struct CWorkspace;
struct CWorkspaceScript;
struct ReceivedCaptureEnds;

class CAutoReplyService;
class CCaptureMenu;
class CLogCommand;
class CCommSocket;
class CFramePanel;
class CCurrentEntry;
class CHistoryBudget;
class CHistoryProblems;
class CHistoryStatus;
class CInfoListView;
class CParamBar;
class CReceivePacer;
class CRepeatSendDlg;
class CRxView;
class CScriptDlg;
class CScriptHost;
class CSendCommandDlg;
class CSocketTable;
class CStatusPanes;
class CToolService;
class CTxView;
class QAction;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;

class CMainFrame : public QMainWindow, public CFrameLink, public CCmdTarget
{
    Q_OBJECT
public:
    // Builds the bars and the panes and registers the frame as CFrameLink.
    explicit CMainFrame(QWidget *parent = nullptr);
    ~CMainFrame() override;

    static CMainFrame *Instance();

    // Where the send instruction dialog goes: from the window's right edge and top.
    static constexpr int kSendDlgDx = -50;
    static constexpr int kSendDlgDy = 30;

    // CFrameLink: the current socket (never a TCP Server) and the status bar.
    CCommSocket *CurrentSocket() const override { return m_pCurrentSocket; }
    void SetCurrentSocket(CCommSocket *socket) override { m_pCurrentSocket = socket; }
    // Puts the text into status pane 0 and repaints it at once.
    void SetStatusMessage(const QString &text) override;
    // "  Recive Length= %8d " into pane 1, at the next frame.
    void ShowReceiveLength(int length) override;
    int IsSendDlgShown() const override { return m_bSendDlgShown; }
    void SetSendDlgShown(int shown) override { m_bSendDlgShown = shown; }
    QWidget *Window() override { return this; }

    // Every socket entry of the window.
    CSocketTable *SocketTable() const { return m_pSocketTable; }
    // What every history of the window shares.
    CHistoryBudget &HistoryBudget() const { return *m_pHistoryBudget; }
    // Through which the current socket changes, and the panes follow it.
    CCurrentEntry *CurrentEntry() const { return m_pCurrentEntry; }

    // The parameter bar's fields, for the settings file (texts as CP932 bytes).
    std::string GetHostIpText() const;
    void SetHostIpText(const std::string &text);
    // Field read as a signed decimal number; text that is not a number gives 0.
    int GetHostPortField() const;
    int GetLocalPortField() const;
    void SetHostPortField(int port);
    void SetLocalPortField(int port);

    // The kind box's selection change: enables the fields the kind uses.
    void OnSocketTypeChange();
    // The "Create" button. A host to resolve is looked up off the window's thread; Create
    // is disabled and the pointer busy until the lookup ends.
    void OnCreateSocket();
    bool IsResolving() const { return m_bResolving; }

    // Stream reads within this many ms of the one before are one frame: for the receive
    // pane with time stamps and for the whole-record reply rules.
    void SetFrameGap(int ms);

    void ClearMainWindow();
    void ClearSubWindow();
    void ClearBothWindows();

    // "<name> - Lumox"; an empty name is a new document.
    void SetDocumentTitle(const QString &name);
    // The document's stage of the routing (file commands); null while there is none.
    void SetDocument(CCmdTarget *document) { m_router.SetDocument(document); }
    // The application's stage of the routing.
    void SetApp(CCmdTarget *app) { m_router.SetApp(app); }
    // Makes a view active and gives it the keyboard focus.
    void SetActiveView(QWidget *view);
    QWidget *ActiveView() const { return m_router.ActiveView(); }
    // Runs a command as a menu item would: not when its update query disables it.
    void Dispatch(int id);
    // Runs a command once the event loop runs.
    void PostCommand(int id);
    // Reads the file's bytes as the send text and names the window after it; false after
    // a message naming the file and the reason.
    bool OpenSendTextFile(const QString &path);
    // Runs every update query of the tool bars now.
    void UpdateToolBars();

    CCmdRouter &Router() { return m_router; }
    // What TLS and multicast entries are opened with (TLS and multicast dialogs, settings).
    SocketOptions &Options() { return m_socketOptions; }
    CTxView *TxView() const { return m_pTxView; }
    CRxView *RxView() const { return m_pRxView; }
    CInfoListView *ListView() const { return m_pListView; }
    CParamBar *ParamBar() const { return m_pParamBar; }
    CStatusPanes *StatusPanes() const { return m_pStatusPanes; }
    CReceivePacer *ReceivePacer() const { return m_pReceivePacer; }
    QSplitter *Splitter() const { return m_pSplitter; }
    QToolBar *MainToolBar() const { return m_pMainToolBar; }
    QToolBar *SocketToolBar() const { return m_pSocketToolBar; }
    CSendCommandDlg *SendDlg() const { return m_pSendDlg; }
    CRepeatSendDlg *RepeatDlg() const { return m_pRepeatDlg; }
    CAutoReplyService *AutoReply() const { return m_pAutoReply; }
    // View › Frame Panel: the saved frames' dock, hidden until asked for.
    CFramePanel *FramePanel() const { return m_pFramePanel; }
    // Opens a workspace's entries as Create would, with its settings, rules and frames in
    // use while it is open; one message tells the entries that did not open. Its scripts
    // start only when the user says yes to the list. false after a message when the file
    // is not a workspace.
    bool OpenWorkspace(const QString &path);
    // The window's entries, settings, rules and frames (and the open workspace's scripts)
    // into a workspace file.
    bool SaveWorkspace(const QString &path);
    // The workspace open now, empty when none.
    const QString &WorkspacePath() const { return m_strWorkspacePath; }
    // Where a workspace's scripts are started; unset, they are listed but cannot start.
    using ScriptStarter = std::function<bool(const QString &path, const QStringList &arguments, QString *error)>;
    void SetScriptStarter(ScriptStarter starter) { m_startScript = std::move(starter); }
    // A file's name says it is a workspace.
    static bool IsWorkspaceFile(const QString &path);
    // The window's scripts: CScriptHost::Start(path, args) runs one.
    CScriptHost *ScriptHost() const { return m_pScriptHost; }
    // File › "閉じた接続の受信データ" and the status bar's account of the histories.
    CCaptureMenu *CaptureMenu() const { return m_pCaptureMenu; }
    CLogCommand *LogCommand() const { return m_pLogCommand; }
    CHistoryStatus *HistoryStatus() const { return m_pHistoryStatus; }
    // The file popup, where the recent files go.
    QMenu *FileMenu() const { return m_pFileMenu; }
    // The menu item or tool-bar action of a command id (the first made), or null.
    QAction *Action(int id) const;

    // Commands the frame carries out itself.
    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCmdUI &ui) override;
    // None: the bars are shown and hidden only by the View menu's items.
    QMenu *createPopupMenu() override;

protected:
    // Shutdown: modified flag cleared, settings saved, window closed.
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void BuildMenus();
    void BuildToolBars();
    void BuildParamBar();
    void BuildStatusBar();
    void BuildPanes();
    // The frame panel, reconnecting entries and workspaces (frameworkspace.cpp).
    void BuildFramePanel();
    bool OnWorkspaceCommand(int id);
    bool OnWorkspaceUpdate(CCmdUI &ui);
    QAction *MakeAction(int id, const QString &text);
    void UpdateAction(QAction *action);
    void UpdateMenu(QMenu *menu);
    void OnSendDlg();
    void OnRepeatSend();
    void OnScripts();
    void OnFrameGap();
    void OnNextPane(int step);
    template<typename Dialog>
    void RunToolDialog();
    void OnTlsSettings();
    void OnMulticastSettings();
    // The connection's peer of the shown stream history ("ADDRESS:PORT"), else empty.
    std::string ShownStreamPeer() const;
    ReceivedCaptureEnds ShownCaptureEnds() const;
    SocketOptions m_socketOptions;
    void OpenCreated(int kind, int localPort, int hostPort, const std::string &address,
                     const std::string &hostName, const std::string &typedHost = std::string());
    void SetResolving(bool resolving);
    // What the window does with the socket table's news.
    void ConnectSocketTable();
    void OnEntryReceiving(CCommSocket *entry);
    void OnEntryReceived(CCommSocket *entry, qint64 offset, int count);
    void OnPingReply(int ttl);
    void OnSendProgress(CCommSocket *entry, qint64 gone, qint64 queued);
    void OnSendFinished(CCommSocket *entry, qint64 unsent);
    static bool IsPingWaiting();

    std::shared_ptr<CHistoryBudget> m_pHistoryBudget;
    CSocketTable *m_pSocketTable = nullptr;
    CHistoryProblems *m_pHistoryProblems = nullptr;
    std::unique_ptr<CToolService> m_pToolService;
    QElapsedTimer m_sendStatusShown; // when the progress of a send was last shown
    int m_nLengthShown = 0;
    QString m_strLengthShown; // the receive length's text, made again when the length changes
    qint64 m_nSendRunQueued = 0;
    CCommSocket *m_pCurrentSocket = nullptr;
    CCurrentEntry *m_pCurrentEntry = nullptr;
    bool m_bResolving = false;
    CSendCommandDlg *m_pSendDlg = nullptr;
    CRepeatSendDlg *m_pRepeatDlg = nullptr;
    CAutoReplyService *m_pAutoReply = nullptr;
    CFramePanel *m_pFramePanel = nullptr;
    std::unique_ptr<CWorkspace> m_pWorkspace;
    QString m_strWorkspacePath;
    ScriptStarter m_startScript;
    // Writes the open workspace again with what changed of its rules or frames.
    bool WriteBackWorkspace(QString *error);
    void StartWorkspaceScripts(const std::vector<CWorkspaceScript> &scripts);
    CScriptHost *m_pScriptHost = nullptr;
    CScriptDlg *m_pScriptDlg = nullptr;
    CCaptureMenu *m_pCaptureMenu = nullptr;
    CLogCommand *m_pLogCommand = nullptr;
    CHistoryStatus *m_pHistoryStatus = nullptr;
    int m_bSendDlgShown = 0;

    CStatusPanes *m_pStatusPanes = nullptr;
    QToolBar *m_pMainToolBar = nullptr;
    QToolBar *m_pSocketToolBar = nullptr;
    QToolBar *m_pParamToolBar = nullptr;
    CParamBar *m_pParamBar = nullptr;
    QSplitter *m_pSplitter = nullptr;
    CTxView *m_pTxView = nullptr;
    CRxView *m_pRxView = nullptr;
    CInfoListView *m_pListView = nullptr;

    CReceivePacer *m_pReceivePacer = nullptr;
    CCmdRouter m_router;
    std::multimap<int, QAction *> m_actions;
    QTimer *m_pIdleTimer = nullptr;
    QMenu *m_pFileMenu = nullptr;
};
