/*
 * Starts and stops the live log from one menu action, and shows the bytes written in a status bar
 * pane while a log exists. Whether m_log is set decides the action's text, the pane and what the
 * command does next. OnCommand gathers options from the dialog and the receive view, and StartLog
 * keeps the log only once it has started. Stopping is a request: the log stays in m_log until it
 * signals Finished or Failed.
 */
#include "shell/logcommand.h"

#include "shell/historystatus.h"
#include "shell/mainframe.h"
#include "sockets/sockettable.h"
#include "views/logdlg.h"
#include "views/messagebox.h"
#include "views/rxview.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include <algorithm>

namespace {

// A few times a second is enough for a figure that only grows.
constexpr int kUpdateMs = 250;

} // namespace

CLogCommand::CLogCommand(CMainFrame &frame, CSocketTable *table, QMenu *fileMenu, QAction *after, QStatusBar *bar)
    : QObject(&frame), m_frame(frame), m_pTable(table), m_pAction(new QAction(fileMenu)), m_pPane(new QLabel(bar))
{
    m_pAction->setObjectName(QString::number(ID_FILE_LOG));
    m_pAction->setStatusTip(tr("受信ﾃﾞｰﾀを受信しながらﾌｧｲﾙに記録します"));
    connect(m_pAction, &QAction::triggered, this, [this] { m_frame.Dispatch(ID_FILE_LOG); });
    const QList<QAction *> actions = fileMenu->actions();
    const qsizetype at = actions.indexOf(after);
    // With after at index 2 of 5 the action goes before actions[3]; if after is last or not in the
    // menu, the null makes Qt append it.
    fileMenu->insertAction(at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr, m_pAction);

    m_pPane->setObjectName(QStringLiteral("logPane"));
    m_pPane->setFrameShape(QFrame::Panel);
    m_pPane->setFrameShadow(QFrame::Sunken);
    m_pPane->setToolTip(tr("ﾛｸﾞ記録のﾌｧｲﾙに書いたﾊﾞｲﾄ数"));
    bar->insertPermanentWidget(1, m_pPane);
    m_pPane->hide();
    m_timer.setInterval(kUpdateMs);
    connect(&m_timer, &QTimer::timeout, this, &CLogCommand::Update);
    Update();
}

// A log still held is destroyed here, and its own destructor first writes out what the histories
// hold for it.
CLogCommand::~CLogCommand() = default;

QString CLogCommand::PaneText(int64_t bytes) { return tr("ﾛｸﾞ記録中 %1").arg(CHistoryStatus::Amount(bytes)); }

void CLogCommand::Update()
{
    const bool running = m_log != nullptr;
    m_pAction->setText(running ? tr("ﾛｸﾞ記録の停止(&L)") : tr("ﾛｸﾞ記録(&L)..."));
    m_pPane->setVisible(running);
    if (running)
        m_pPane->setText(PaneText(m_log->Written()));
    else
        m_timer.stop();
}

bool CLogCommand::StartLog(const CLiveLog::Options &options)
{
    auto log = std::make_unique<CLiveLog>(m_pTable, options);
    connect(log.get(), &CLiveLog::Failed, this, &CLogCommand::Failed);
    connect(log.get(), &CLiveLog::Finished, this, &CLogCommand::Finished);
    QString error;
    if (!log->Start(m_frame.CurrentSocket(), &error)) {
        LxMessageBox(tr("ﾛｸﾞ記録を開始できません。\n\n%1\n%2").arg(options.path, error), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Moving over a running log would destroy it on the spot; OnCommand avoids that by taking the
    // command as a stop while m_log is set.
    m_log = std::move(log);
    m_timer.start();
    Update();
    return true;
}

void CLogCommand::StopLog()
{
    if (!m_log || m_log->Stopping())
        return;
    // Finished can arrive inside this call when nothing is left to write, so m_log may be null
    // afterwards.
    m_log->Stop();
    Update();
}

// Not from inside the log's own signal; and gone with this object at the latest.
void CLogCommand::Discard()
{
    if (!m_log)
        return;
    CLiveLog *log = m_log.release();
    log->setParent(this);
    log->deleteLater();
}

// The log has written everything it took in.
void CLogCommand::Finished()
{
    Discard();
    Update();
}

void CLogCommand::Failed(const QString &error)
{
    // Taken before Discard, which empties m_log.
    const QString path = m_log ? m_log->Settings().path : QString();
    Discard();
    Update();
    LxMessageBox(tr("ﾌｧｲﾙに書き込めないため、ﾛｸﾞ記録を停止しました。\n\n%1\n%2").arg(path, error),
                 MB_OK | MB_ICONEXCLAMATION);
}

bool CLogCommand::OnCommand(int id)
{
    if (id != ID_FILE_LOG)
        return false;
    if (m_log) {
        StopLog();
        return true;
    }
    CLogDlg dialog(m_frame.CurrentSocket() != nullptr, &m_frame);
    if (dialog.exec() != QDialog::Accepted)
        return true;
    CLiveLog::Options options;
    options.all = dialog.AllEntries();
    // The dialog's format order must match the enum: Raw, Stamped, Records, Capture.
    options.format = CLiveLog::Format(dialog.FormatIndex());
    options.mode = DisplayMode(std::clamp(m_frame.RxView()->GetDispMode(), 0, 3));
    // A negative gap counts as 0, and 20 becomes 20000 µs; widening before the multiplication
    // keeps a large gap from overflowing.
    options.frameGapUs = int64_t(std::max(m_frame.RxView()->GetFrameGap(), 0)) * 1000;
    options.path = dialog.Path();
    options.withSent = m_frame.RxView()->GetShowSentFlag()
        && (options.format == CLiveLog::Stamped || options.format == CLiveLog::Records);
    StartLog(options);
    return true;
}

bool CLogCommand::OnUpdateCommand(CCmdUI &ui)
{
    if (ui.m_nID != ID_FILE_LOG)
        return false;
    // A stopped log that still writes what it took in is left to end.
    ui.Enable(!m_log || !m_log->Stopping());
    return true;
}
