#include "shell/historystatus.h"

#include "history/historybudget.h"
#include "platform/cp932.h"
#include "views/messagebox.h"
#include "shell/mainframe.h"
#include "shell/statuspanes.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

#include <algorithm>

namespace {

constexpr int kUpdateMs = 500;
// Between two panes of the bar, with some to spare.
constexpr int kPaneGap = 8;

} // namespace

// Three figures at most, in the unit that fits.
QString CHistoryStatus::Amount(int64_t bytes)
{
    if (bytes < (int64_t(1000) << 20))
        return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / double(1 << 20), 'f', bytes < (int64_t(100) << 20) ? 1 : 0));
    return QStringLiteral("%1 GB").arg(QString::number(double(bytes) / double(int64_t(1) << 30), 'f', bytes < (int64_t(100) << 30) ? 1 : 0));
}

CHistoryStatus::CHistoryStatus(CMainFrame &frame, CSocketTable *table, QStatusBar *bar)
    : QObject(&frame), m_frame(frame), m_pTable(table), m_pPane(new QLabel(bar))
{
    m_pPane->setObjectName(QStringLiteral("historyPane"));
    m_pPane->setFrameShape(QFrame::Panel);
    m_pPane->setFrameShadow(QFrame::Sunken);
    m_pPane->setToolTip(tr("受信ﾃﾞｰﾀの履歴が使っているﾒﾓﾘと一時ﾌｧｲﾙのﾃﾞｨｽｸ"));
    m_pPane->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pPane->setMinimumWidth(QFontMetrics(m_pPane->font()).horizontalAdvance(PaneText(int64_t(99) << 20, int64_t(99) << 30, false))
                             + 2 * m_pPane->frameWidth() + 6);
    // After the receive length, before the lock indicators.
    bar->insertPermanentWidget(1, m_pPane);
    if (const CStatusPanes *panes = frame.StatusPanes())
        connect(panes, &CStatusPanes::MessageChanged, this, &CHistoryStatus::Update);
    connect(table, &CSocketTable::ReadsHeldChanged, this, &CHistoryStatus::ReadsHeldChanged);
    connect(table, &CSocketTable::DatagramsDropped, this, &CHistoryStatus::DatagramsDropped);
    m_timer.setInterval(kUpdateMs);
    connect(&m_timer, &QTimer::timeout, this, &CHistoryStatus::Update);
    m_timer.start();
    Update();
}

QString CHistoryStatus::PaneText(int64_t memory, int64_t disk, bool held)
{
    const QString text = tr("ﾒﾓﾘ %1  ﾃﾞｨｽｸ %2").arg(Amount(memory), Amount(disk));
    return held ? tr("受信停止  ") + text : text;
}

void CHistoryStatus::Update()
{
    const CHistoryBudget &budget = *m_pTable->Budget();
    const int64_t disk = budget.BytesOnDisk();
    const bool held = m_pTable->ReadsHeld();
    const QString text = PaneText(budget.BytesInMemory(), disk, held);
    if (m_pPane->text() != text)
        m_pPane->setText(text);
    // While the histories fit in memory the prompts keep the whole bar. Beside the pane the
    // blank lock indicators make room, and a message that still needs the pane's room has
    // it until one follows that leaves room for both.
    const bool spilled = disk > 0 || held;
    bool wanted = spilled;
    CStatusPanes *panes = m_frame.StatusPanes();
    if (panes)
        panes->SetLocksCompact(spilled);
    // (Sizes mean something only once the bar is laid out on the screen.)
    if (wanted && panes && panes->Pane(0)->isVisible()) {
        const int spare = panes->MessageSpare();
        const int room = std::max(m_pPane->minimumWidth(), m_pPane->sizeHint().width()) + kPaneGap;
        wanted = m_pPane->isVisible() ? spare >= 0 : spare >= room;
    }
    m_pPane->setVisible(wanted);
}

QString CHistoryStatus::HeldMessage(const CHistoryBudget &budget)
{
    const QString why =
        budget.LastDiskState() == CHistoryBudget::DiskState::AtLimit
            ? tr("受信ﾃﾞｰﾀの一時ﾌｧｲﾙが History Disk Limit (%1 MB) に達しました。").arg(budget.DiskLimit() >> 20)
            : tr("受信ﾃﾞｰﾀの一時ﾌｧｲﾙを置くﾃﾞｨｽｸの空きが 5 % を切ります。\n%1")
                  .arg(QDir::toNativeSeparators(budget.SpillFolder()));
    return why
           + tr("\n\n受信を止めています (TCP の相手は送信を待ちます)。受信ﾃﾞｰﾀのｸﾘｱ、閉じた接続の受信ﾃﾞｰﾀの破棄などで"
                "空きができると受信を再開します。受信済みのﾃﾞｰﾀは失われていません。");
}

// Said once per stop, after the read that met it has ended.
void CHistoryStatus::ReadsHeldChanged(bool held)
{
    Update();
    m_frame.SetStatusMessage(held ? tr("ﾃﾞｨｽｸの空きが足りないため受信を止めています") : tr("受信を再開しました"));
    if (!held || m_bBoxPending)
        return;
    m_bBoxPending = true;
    QTimer::singleShot(0, this, [this] {
        LxMessageBox(HeldMessage(*m_pTable->Budget()), MB_OK | MB_ICONEXCLAMATION);
        m_bBoxPending = false;
    });
}

void CHistoryStatus::DatagramsDropped(CCommSocket *entry, qint64 total)
{
    m_frame.SetStatusMessage(tr("%1 (Local Port %2): 破棄したﾃﾞｰﾀｸﾞﾗﾑ 累計 %3 個")
                                 .arg(QString::fromLatin1(CCommSocket::KindName(entry->GetKind())))
                                 .arg(entry->GetLocalPort())
                                 .arg(total));
}
