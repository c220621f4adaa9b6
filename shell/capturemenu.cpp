#include "shell/capturemenu.h"

#include "platform/cp932.h"
#include "shell/mainframe.h"
#include "shell/strings.h"
#include "sockets/closedcapture.h"
#include "sockets/sockettable.h"
#include "views/infolistview.h"
#include "views/rxview.h"
#include "views/txview.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>

CCaptureMenu::CCaptureMenu(CMainFrame &frame, CSocketTable *table, QMenu *fileMenu, QAction *after)
    : QObject(&frame), m_frame(frame), m_pTable(table), m_pMenu(new QMenu(tr("閉じた接続の受信データ"), fileMenu))
{
    m_pMenu->setObjectName(QStringLiteral("menuClosedCaptures"));
    QAction *action = m_pMenu->menuAction();
    action->setObjectName(QString::number(ID_CAPTURE_MENU));
    action->setStatusTip(CommandPrompt(ID_CAPTURE_MENU));
    const QList<QAction *> actions = fileMenu->actions();
    const qsizetype at = actions.indexOf(after);
    fileMenu->insertMenu(at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr, m_pMenu);
    connect(m_pMenu, &QMenu::aboutToShow, this, &CCaptureMenu::Rebuild);
    connect(table, &CSocketTable::CapturesChanged, this, &CCaptureMenu::CapturesChanged);
    connect(table, &CSocketTable::CaptureDropped, this, &CCaptureMenu::CaptureDropped);
    Rebuild();
}

QString CCaptureMenu::ItemText(const CClosedCapture &capture)
{
    const QDateTime closed = QDateTime::fromMSecsSinceEpoch(capture.ClosedUs() / 1000);
    return QStringLiteral("%1  %2  %3 Byte  %4")
        .arg(QString::fromLatin1(CCommSocket::KindName(capture.Kind())), DecodeCp932(capture.PeerText()))
        .arg(capture.Bytes())
        .arg(closed.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
}

std::shared_ptr<const CClosedCapture> CCaptureMenu::CaptureOf(int id) const
{
    if (id < ID_CAPTURE_FIRST || id > ID_CAPTURE_LAST)
        return nullptr;
    return m_pTable->CaptureAt(m_pTable->CaptureCount() - 1 - (id - ID_CAPTURE_FIRST));
}

void CCaptureMenu::Show(std::shared_ptr<const CClosedCapture> capture)
{
    if (!capture)
        return;
    // As when the current row goes: the text typed for the entry stays with it.
    if (m_frame.CurrentSocket()) {
        m_frame.TxView()->SaveSendText();
        m_frame.SetCurrentSocket(nullptr);
        m_frame.TxView()->SetEmptyText();
        m_frame.ListView()->UnmarkAll();
    }
    m_frame.RxView()->ShowCapture(std::move(capture));
}

void CCaptureMenu::Rebuild()
{
    m_pMenu->clear();
    const CClosedCapture *shown = m_frame.RxView()->ShownCapture();
    const int count = m_pTable->CaptureCount();
    for (int i = 0; i < count; ++i) {
        const int id = ID_CAPTURE_FIRST + i;
        const std::shared_ptr<const CClosedCapture> capture = CaptureOf(id);
        const QString key = i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QString();
        QAction *item = m_pMenu->addAction(key + ItemText(*capture));
        item->setObjectName(QString::number(id));
        item->setStatusTip(CommandPrompt(id));
        item->setCheckable(true);
        item->setChecked(capture.get() == shown);
        connect(item, &QAction::triggered, this, [this, id] { m_frame.Dispatch(id); });
    }
    if (count > 0)
        m_pMenu->addSeparator();
    for (const auto &[id, text] : {std::pair{int(ID_CAPTURE_DISCARD), tr("破棄")},
                                   std::pair{int(ID_CAPTURE_DISCARD_ALL), tr("すべて破棄")}}) {
        QAction *item = m_pMenu->addAction(text);
        item->setObjectName(QString::number(id));
        item->setStatusTip(CommandPrompt(id));
        item->setEnabled(id == ID_CAPTURE_DISCARD ? shown != nullptr : count > 0);
        // A copy: clang 14 cannot capture a structured binding.
        connect(item, &QAction::triggered, this, [this, command = id] { m_frame.Dispatch(command); });
    }
    m_pMenu->menuAction()->setEnabled(count > 0);
}

// A capture no longer kept leaves the pane; the menu follows the list.
void CCaptureMenu::CapturesChanged()
{
    const CClosedCapture *shown = m_frame.RxView()->ShownCapture();
    if (shown && !m_pTable->HasCapture(shown))
        m_frame.RxView()->SetEmptyText();
    Rebuild();
}

void CCaptureMenu::CaptureDropped(const CClosedCapture *capture)
{
    m_frame.SetStatusMessage(tr("閉じた接続の受信データは新しい %1 件まで保持します。古いものを破棄しました: %2")
                                 .arg(CSocketTable::kMaxCaptures)
                                 .arg(ItemText(*capture)));
}

bool CCaptureMenu::OnCommand(int id)
{
    if (std::shared_ptr<const CClosedCapture> capture = CaptureOf(id)) {
        Show(std::move(capture));
        return true;
    }
    if (id >= ID_CAPTURE_FIRST && id <= ID_CAPTURE_LAST)
        return true; // an item of a capture discarded meanwhile
    switch (id) {
    case ID_CAPTURE_DISCARD:
        if (const CClosedCapture *shown = m_frame.RxView()->ShownCapture())
            m_pTable->DiscardCapture(shown);
        return true;
    case ID_CAPTURE_DISCARD_ALL:
        while (m_pTable->CaptureCount() > 0)
            m_pTable->DiscardCapture(m_pTable->CaptureAt(0).get());
        return true;
    case ID_CAPTURE_MENU:
        return true;
    default:
        return false;
    }
}

bool CCaptureMenu::OnUpdateCommand(CCmdUI &ui)
{
    const int id = ui.m_nID;
    if (id >= ID_CAPTURE_FIRST && id <= ID_CAPTURE_LAST) {
        const std::shared_ptr<const CClosedCapture> capture = CaptureOf(id);
        ui.Enable(capture != nullptr);
        ui.SetCheck(capture && capture.get() == m_frame.RxView()->ShownCapture() ? 1 : 0);
        return true;
    }
    switch (id) {
    case ID_CAPTURE_DISCARD:
        ui.Enable(m_frame.RxView()->ShownCapture() != nullptr);
        return true;
    case ID_CAPTURE_MENU:
    case ID_CAPTURE_DISCARD_ALL:
        ui.Enable(m_pTable->CaptureCount() > 0);
        return true;
    default:
        return false;
    }
}
