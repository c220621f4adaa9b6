#include "views/infolistview.h"

#include "platform/cp932.h"
#include "views/messagebox.h"
#include "sockets/commsocket.h"
#include "sockets/relaylistener.h"
#include "sockets/relaypair.h"
#include "sockets/sockettable.h"
#include "sockets/udprelay.h"
#include "views/currententry.h"
#include "views/dialogunits.h"
#include "views/framelink.h"
#include "views/reconnectdlg.h"
#include "views/relaydisturbdlg.h"
#include "views/socketlistmodel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <array>

namespace {

CInfoListView *g_list = nullptr;

bool isServer(const CCommSocket *entry) { return entry && IsListeningKind(entry->GetKind()); }

} // namespace

CInfoListView::CInfoListView(QWidget *parent) : QTreeView(parent)
{
    g_list = this;
    m_pModel = new CSocketListModel(this);
    setModel(m_pModel);
    setObjectName(QStringLiteral("socketList"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setMouseTracking(true);
    setIconSize(QSize(16, 16));
    setFrameShape(QFrame::StyledPanel);
    // The list's face is the dialogs' Japanese gothic, so that the kind names fit their column.
    setFont(DialogFont());

    QHeaderView *head = header();
    head->setSectionsMovable(true);
    head->setSectionsClickable(true);
    head->setStretchLastSection(false);
    for (int c = 0; c < CSocketListModel::kColumnCount; ++c)
        head->resizeSection(c, DefaultColumnWidth(c));
    connect(head, &QHeaderView::sectionClicked, this, &CInfoListView::OnColumnClick);

    m_pModel->SetIconPalette(palette());
    BuildContextMenu();
    connect(m_pModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { ForgetRows(first, last); });
    connect(m_pModel, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { ForgetRows(0, m_pModel->rowCount() - 1); });
}

CInfoListView::~CInfoListView()
{
    if (g_list == this)
        g_list = nullptr;
}

CInfoListView *CInfoListView::Instance() { return g_list; }

void CInfoListView::SetCurrentEntry(CCurrentEntry *current)
{
    if (m_pCurrent)
        m_pCurrent->disconnect(this);
    m_pCurrent = current;
    if (!current)
        return;
    connect(current, &CCurrentEntry::Switched, this, [this](CCommSocket *entry) {
        if (entry)
            MarkCurrent(entry);
        else
            UnmarkAll();
    });
    connect(current, &CCurrentEntry::Cleared, this, &CInfoListView::UnmarkAll);
}

void CInfoListView::ForgetRows(int first, int last)
{
    // A row's entry goes with it: whoever follows the current entry lets go of it first.
    for (int row = first; m_pCurrent && row <= last; ++row)
        m_pCurrent->Forget(m_pModel->Entry(row));
}

int CInfoListView::DefaultColumnWidth(int column) const
{
    // What a column must show uncut in the list's own font: every kind name beside its
    // image, a full dotted address, the largest port, a MAC address or a host name.
    static const std::array<QStringList, CSocketListModel::kColumnCount> samples = {{
        [] {
            QStringList kinds;
            for (int kind = TcpServer; kind <= RelayPair; ++kind)
                kinds << QString::fromLatin1(CCommSocket::KindName(kind));
            kinds << CSocketListModel::UnverifiedKindText();
            return kinds;
        }(),
        {QStringLiteral("255.255.255.255")},
        {QStringLiteral("65535")},
        {QStringLiteral("255.255.255.255")},
        {QStringLiteral("65535")},
        {QStringLiteral("00-1A-2B-3C-4D-5E"), QStringLiteral("localhost.localdomain")},
        {QStringLiteral("OFF")},
        {QStringLiteral("999999")},
    }};
    if (column < 0 || column >= CSocketListModel::kColumnCount)
        return 0;
    int width = std::max(CSocketListModel::ColumnWidth(column), header()->sectionSizeHint(column));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    if (column == CSocketListModel::ColumnKind) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = iconSize();
    }
    for (const QString &text : samples[size_t(column)]) {
        option.text = text;
        width = std::max(width, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width());
    }
    return width;
}

void CInfoListView::BuildContextMenu()
{
    m_pContextMenu = new QMenu(this);
    m_pContextMenu->setObjectName(QStringLiteral("140"));
    QAction *echo = m_pContextMenu->addAction(tr("Echo"));
    echo->setObjectName(QString::number(ID_LIST_ECHO));
    echo->setCheckable(true);
    echo->setStatusTip(tr("受信時のエコー送信の ON、OFF切替"));
    connect(echo, &QAction::triggered, this, [this] { OnCommand(ID_LIST_ECHO); });
    // Only client entries connect again; the item is there for every row, enabled for them.
    QAction *reconnect = m_pContextMenu->addAction(tr("再接続"));
    reconnect->setObjectName(QString::number(ID_LIST_RECONNECT));
    reconnect->setCheckable(true);
    reconnect->setStatusTip(tr("接続が切れたら再接続します"));
    connect(reconnect, &QAction::triggered, this, [this] { OnCommand(ID_LIST_RECONNECT); });
    QAction *remove = m_pContextMenu->addAction(tr("削除"));
    remove->setObjectName(QString::number(ID_LIST_DELETE));
    remove->setStatusTip(tr("項目を削除し、ｿｹｯﾄをｸﾛｰｽﾞします"));
    connect(remove, &QAction::triggered, this, [this] { OnCommand(ID_LIST_DELETE); });
    QAction *disturb = m_pContextMenu->addAction(tr("中継の妨害..."));
    disturb->setObjectName(QString::number(ID_LIST_DISTURB));
    disturb->setStatusTip(tr("中継するデータの遅延、帯域、分割、切断の設定"));
    connect(disturb, &QAction::triggered, this, [this] { OnCommand(ID_LIST_DISTURB); });
    // The right click highlighted the row the menu acts on; once its command has run (after
    // the hiding), the highlight goes back to the current entry.
    connect(m_pContextMenu, &QMenu::aboutToHide, this, [this] {
        QMetaObject::invokeMethod(this, &CInfoListView::HighlightMarkedRow, Qt::QueuedConnection);
    });
    connect(m_pContextMenu, &QMenu::aboutToShow, this, &CInfoListView::UpdateContextMenu);
}

void CInfoListView::UpdateContextMenu()
{
    for (QAction *action : m_pContextMenu->actions()) {
        CCmdUI ui(action->objectName().toInt());
        // A command that no case answers is shown disabled.
        if (!OnUpdateCommand(ui))
            ui.Enable(false);
        action->setEnabled(ui.m_bEnabled);
        // setChecked emits toggled but not triggered, so refreshing the check mark does not run
        // the command. An unset check of -1 shows as unchecked.
        if (action->isCheckable())
            action->setChecked(ui.m_nCheck == 1);
    }
}

void CInfoListView::SetSocketTable(CSocketTable *table)
{
    if (m_pTable)
        m_pTable->disconnect(this);
    m_pTable = table;
    if (!table)
        return;
    connect(table, &CSocketTable::Added, this, &CInfoListView::OnEntryAdded);
    connect(table, &CSocketTable::Removed, this, &CInfoListView::RemoveSocket);
}

// A new entry, opened here, by a tool or accepted: the text typed so far stays with the
// previous entry, and the new one (a listener never) becomes current.
void CInfoListView::OnEntryAdded(CCommSocket *entry)
{
    if (m_pCurrent && !isServer(entry)) {
        AppendRow(entry);
        m_pCurrent->Switch(entry);
        return;
    }
    if (m_pCurrent)
        m_pCurrent->Store();
    CFrameLink *frame = CFrameLink::Instance();
    if (frame && !isServer(entry))
        frame->SetCurrentSocket(entry);
    AddSocket(entry);
}

void CInfoListView::AppendRow(CCommSocket *socket)
{
    int image = ImageServer;
    switch (socket->GetKind()) {
    case TcpClient:
    case TcpAccept:
    case TlsClient:
    case TlsAccept:
        image = ImageIdle;
        break;
    case Broadcast:
    case PingSocket:
        image = ImageCurrentBroadcast;
        break;
    default:
        break;
    }
    m_pModel->AppendRow(socket, image);
    FitAddressColumns(socket);
}

bool CInfoListView::AddSocket(CCommSocket *socket)
{
    if (!socket)
        return false;
    AppendRow(socket);
    MarkCurrent(socket);
    if (m_pCurrent)
        m_pCurrent->Follow();
    return true;
}

bool CInfoListView::MarkCurrent(CCommSocket *socket)
{
    if (!socket || isServer(socket))
        return true;
    UnmarkAll();
    const int row = m_pModel->RowOf(socket);
    if (row < 0)
        return false;
    m_pModel->SetMarked(row, true);
    const int kind = socket->GetKind();
    SetRowImage(row, kind == Broadcast || kind == PingSocket ? ImageCurrentBroadcast : ImageCurrent);
    HighlightMarkedRow();
    return true;
}

void CInfoListView::HighlightMarkedRow()
{
    // Most calls find the highlight where it belongs: nothing to look for among many rows.
    const QModelIndex now = currentIndex();
    if (m_pModel->MarkedCount() == 0 ? !now.isValid() && !selectionModel()->hasSelection()
                                     : now.isValid() && m_pModel->IsMarked(now.row()) && selectionModel()->isSelected(now))
        return;
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        if (m_pModel->IsMarked(row)) {
            setCurrentIndex(m_pModel->index(row, 0));
            return;
        }
    }
    // No current entry: no row may look like one.
    setCurrentIndex(QModelIndex());
    clearSelection();
}

void CInfoListView::UnmarkAll()
{
    // Called on every switch: with nothing marked or lit there is no row to go through.
    for (int row = 0; (m_pModel->MarkedCount() > 0 || m_pModel->LitCount() > 0) && row < m_pModel->rowCount(); ++row) {
        m_pModel->SetMarked(row, false);
        if (!isServer(m_pModel->Entry(row)))
            m_pModel->SetImage(row, ImageIdle);
    }
    HighlightMarkedRow();
}

// Returns the image that was set, or -1 when there is no such row.
int CInfoListView::SetRowImage(int row, int image)
{
    if (row < 0 || row >= m_pModel->rowCount())
        return -1;
    m_pModel->SetImage(row, image);
    return image;
}

bool CInfoListView::RemoveRow(int row)
{
    CCommSocket *entry = m_pModel->Entry(row);
    CFrameLink *frame = CFrameLink::Instance();
    // The frame's pointer must not outlive the entry, marked or not.
    const bool wasCurrent =
        m_pModel->IsMarked(row) || (entry && frame && frame->CurrentSocket() == entry);
    const bool removed = m_pModel->DeleteRow(row);
    if (removed && wasCurrent) {
        if (m_pCurrent) {
            m_pCurrent->Clear();
        } else {
            if (frame)
                frame->SetCurrentSocket(nullptr);
            UnmarkAll();
        }
    }
    // Qt moves the highlight to a neighbour of the removed row; it stays with the current entry.
    if (removed)
        HighlightMarkedRow();
    return removed;
}

// Null or a socket that is not listed counts as already removed, so the result is true in each
// case.
bool CInfoListView::RemoveSocket(CCommSocket *socket)
{
    if (!socket)
        return true;
    const int row = m_pModel->RowOf(socket);
    if (row >= 0)
        RemoveRow(row);
    return true;
}

void CInfoListView::RefreshSocket(CCommSocket *socket)
{
    if (m_pModel->rowCount() > 0)
        m_pModel->RefreshRow(m_pModel->RowOf(socket));
    if (socket)
        FitAddressColumns(socket);
}

void CInfoListView::FitAddressColumns(const CCommSocket *socket)
{
    // Only IPv6 texts outgrow the address columns; the user's own widths stay otherwise.
    const int row = m_pModel->RowOf(socket);
    for (const int column : {CSocketListModel::ColumnLocalIp, CSocketListModel::ColumnHostIp}) {
        const QString text = m_pModel->CellText(*socket, column);
        if (row < 0 || !text.contains(u':'))
            continue;
        const int wanted = fontMetrics().horizontalAdvance(text) + 2 * fontMetrics().averageCharWidth() + 4;
        if (header()->sectionSize(column) < wanted)
            header()->resizeSection(column, wanted);
    }
}

// Gives the first ping socket in row order, or null when there is none.
CCommSocket *CInfoListView::FindPingSocket()
{
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        CCommSocket *entry = m_pModel->Entry(row);
        if (entry && entry->GetKind() == PingSocket)
            return entry;
    }
    return nullptr;
}

int CInfoListView::RowCount() const { return m_pModel->rowCount(); }
CCommSocket *CInfoListView::SocketAt(int row) const { return m_pModel->Entry(row); }
int CInfoListView::RowOf(const CCommSocket *socket) const { return m_pModel->RowOf(socket); }
int CInfoListView::RowImageOf(int row) const { return m_pModel->Image(row); }
bool CInfoListView::IsMarked(int row) const { return m_pModel->IsMarked(row); }

// The row of the view's current index, or -1. This is not the row marked by MarkCurrent: the arrow
// keys move it without switching sockets.
int CInfoListView::SelectionMark() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CInfoListView::SetSelectionMark(int row)
{
    // A negative row clears the selection. Setting one does not switch the current socket; that
    // takes a click.
    setCurrentIndex(row < 0 ? QModelIndex() : m_pModel->index(row, 0));
}

QString CInfoListView::CellText(int row, int column) const
{
    return m_pModel->data(m_pModel->index(row, column), Qt::DisplayRole).toString();
}

void CInfoListView::OnClick(const QPoint &pos)
{
    if (m_pCurrent)
        m_pCurrent->Store();
    const QModelIndex hot = indexAt(pos);
    if (!hot.isValid())
        return;
    CCommSocket *entry = m_pModel->Entry(hot.row());
    if (!entry)
        return;
    if (isServer(entry)) {
        LxMessageBox(tr("リッスン用 TCP Server Socket への切替はできません !!"));
        HighlightMarkedRow();
        return;
    }
    if (m_pCurrent) {
        m_pCurrent->Switch(entry);
        return;
    }
    if (CFrameLink *frame = CFrameLink::Instance())
        frame->SetCurrentSocket(entry);
    MarkCurrent(entry);
}

void CInfoListView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    // Only the left button switches sockets; a right click can open the menu without changing the
    // current one.
    if (event->button() == Qt::LeftButton)
        OnClick(event->position().toPoint());
}

void CInfoListView::changeEvent(QEvent *event)
{
    QTreeView::changeEvent(event);
    // The images are made from the palette, so they are set again when its colours change.
    if (event->type() == QEvent::PaletteChange)
        m_pModel->SetIconPalette(palette());
}

void CInfoListView::keyPressEvent(QKeyEvent *event)
{
    // The edit commands belong to the send view; the list copies nothing of its own.
    if (event == QKeySequence::Copy) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CInfoListView::contextMenuEvent(QContextMenuEvent *event)
{
    // indexAt expects viewport coordinates. Over empty space there is no row to act on, and no
    // menu opens.
    const QModelIndex hot = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!hot.isValid())
        return;
    m_pContextMenu->popup(event->globalPos());
}

// Goes by the selected row, not by the mark. Both menu commands find their socket through it.
CCommSocket *CInfoListView::MarkedEntry() const
{
    if (m_pModel->rowCount() == 0)
        return nullptr;
    return m_pModel->Entry(SelectionMark());
}

void CInfoListView::ToggleEcho()
{
    CCommSocket *entry = MarkedEntry();
    if (!entry || isServer(entry) || IsRelayKind(entry->GetKind()))
        return;
    entry->m_bEcho = !entry->m_bEcho;
    m_pModel->RefreshRow(SelectionMark());
}

// A relayed connection changes from its next bytes on; a relay, for the connections it
// accepts from now on.
void CInfoListView::EditDisturbance()
{
    CCommSocket *entry = MarkedEntry();
    auto *pair = entry && entry->GetKind() == RelayPair ? static_cast<CRelayPair *>(entry) : nullptr;
    auto *relay = entry && (entry->GetKind() == TcpRelay || entry->GetKind() == TlsRelay)
        ? static_cast<CRelayListener *>(entry) : nullptr;
    auto *udp = entry && entry->GetKind() == UdpRelay ? static_cast<CUdpRelay *>(entry) : nullptr;
    if (!pair && !relay && !udp)
        return;
    const RelaySettings &settings = relay ? relay->Settings() : udp ? udp->Settings() : RelaySettings();
    const RelayDisturbance current[2] = {pair ? pair->Disturbance(RelayClient) : settings.disturb[RelayClient],
                                         pair ? pair->Disturbance(RelayServer) : settings.disturb[RelayServer]};
    CRelayDisturbDlg dialog(current, this);
    // A datagram is never cut: cutting it would make other datagrams.
    if (udp)
        for (const char *side : {"Client", "Server"})
            if (auto *split = dialog.findChild<QSpinBox *>(QStringLiteral("disturbSplit") + QLatin1String(side)))
                split->setEnabled(false);
    // The entry may go while the dialog runs.
    if (dialog.exec() != QDialog::Accepted || !m_pTable || !m_pTable->Contains(entry))
        return;
    for (RelaySide side : {RelayClient, RelayServer}) {
        if (pair)
            pair->SetDisturbance(side, dialog.Disturbance(side));
        else if (udp)
            udp->SetDisturbance(side, dialog.Disturbance(side));
        else
            relay->SetDisturbance(side, dialog.Disturbance(side));
    }
}

void CInfoListView::OnDelete()
{
    CCommSocket *entry = MarkedEntry();
    if (!entry)
        return;
    // A send still under way ends with the socket: the user hears how much did not go.
    entry->ReportUnsent(CCommSocket::SendEnd::DeletedByUser);
    // The table's Removed takes the row away; an entry of no table only loses its row.
    if (m_pTable && m_pTable->Contains(entry))
        m_pTable->Destroy(entry);
    else
        RemoveRow(SelectionMark());
}

int CInfoListView::CompareRows(const CCommSocket *first, const CCommSocket *second, int column,
                               int direction)
{
    const int order = CSocketListModel::CompareCells(*first, *second, column);
    return (order < 0 ? -1 : order > 0 ? 1 : 0) * direction;
}

void CInfoListView::OnColumnClick(int column)
{
    // One direction is shared by all columns and flips on each click, also when another column is
    // clicked.
    m_nSortDirection = -m_nSortDirection;
    const int direction = m_nSortDirection;
    m_pModel->SortRows([column, direction](const CCommSocket *a, const CCommSocket *b) {
        // Strictly less than zero, so equal rows give false both ways, as a sort's ordering
        // requires.
        return CompareRows(a, b, column, direction) < 0;
    });
}

bool CInfoListView::OnCommand(int id)
{
    switch (id) {
    case ID_LIST_ECHO:
        ToggleEcho();
        return true;
    case ID_LIST_DELETE:
        OnDelete();
        return true;
    case ID_LIST_RECONNECT:
        if (CCommSocket *entry = MarkedEntry(); entry && CCommSocket::CanReconnect(entry->GetKind())) {
            CCommSocket::ReconnectSettings settings = entry->Reconnect();
            if (settings.on) {
                settings.on = false;
            } else {
                // Ticking asks how; the entry may go while the dialog is up.
                const QPointer<CInfoListView> self(this);
                CReconnectDlg dialog(settings, this);
                if (dialog.exec() != QDialog::Accepted || !self || MarkedEntry() != entry)
                    return true;
                settings = dialog.Settings();
            }
            entry->SetReconnect(settings);
            m_pModel->RefreshRow(SelectionMark());
        }
        return true;
    case ID_LIST_DISTURB:
        EditDisturbance();
        return true;
    default:
        return false;
    }
}

bool CInfoListView::OnUpdateCommand(CCmdUI &ui)
{
    switch (ui.m_nID) {
    case ID_LIST_ECHO: {
        const CCommSocket *entry = MarkedEntry();
        ui.SetCheck(entry && !isServer(entry) && entry->m_bEcho ? 1 : 0);
        // A relay passes on what it receives; an echo would talk over its peers.
        ui.Enable(!entry || !IsRelayKind(entry->GetKind()));
        return true;
    }
    case ID_LIST_DISTURB: {
        const CCommSocket *entry = MarkedEntry();
        const int kind = entry ? entry->GetKind() : -1;
        ui.Enable(kind == RelayPair || kind == TcpRelay || kind == TlsRelay || kind == UdpRelay);
        return true;
    }
    case ID_LIST_DELETE:
        ui.Enable(true);
        return true;
    case ID_LIST_RECONNECT: {
        const CCommSocket *entry = MarkedEntry();
        const bool client = entry && CCommSocket::CanReconnect(entry->GetKind());
        ui.SetCheck(client && entry->Reconnect().on ? 1 : 0);
        ui.Enable(client);
        return true;
    }
    default:
        return false;
    }
}
