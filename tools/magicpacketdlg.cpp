#include "tools/magicpacketdlg.h"

#include "platform/cp932.h"
#include "views/messagebox.h"
#include "sockets/commsocket.h"
#include "tools/dialogpause.h"
#include "tools/hexbyteedit.h"
#include "tools/maclistmodel.h"
#include "views/dialogunits.h"
#include "views/placement.h"
#include "views/toolservice.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>

#include <algorithm>

namespace {

// The controls' resource ids, which are their object names: tests and scripts find the
// controls by them.
constexpr int kOkButtonId = 1;
constexpr int kSendCheckedButtonId = 1022;
constexpr int kListId = 1023;
constexpr int kCommentEditId = 1026;
constexpr int kAddButtonId = 1027;
constexpr int kConfirmBoxId = 1029;
constexpr int kSentLabelId = 1030;
constexpr int kSendAllButtonId = 1031;
constexpr int kCancelButtonId = 1032;

// Shared by every opening; the first click sorts descending.
int g_sortDirection = 1;

QString &macListPath()
{
    static QString path = QStringLiteral("Mac.lst");
    return path;
}

std::string toBytes(const QString &text)
{
    return EncodeCp932(text).toStdString();
}

QString sentLabelText(int count)
{
    return QCoreApplication::translate("CMagicPacketDlg", "送信件数：      %1 ").arg(count);
}

} // namespace

CMagicPacketDlg::CMagicPacketDlg(QWidget *owner, CToolService *service) : QDialog(owner), m_pService(service)
{
    BuildControls();
    for (CHexByteEdit *b : m_pByte)
        b->setText(QStringLiteral("00"));
    SetupList();
    m_pConfirm->setChecked(m_bConfirm);
    SetSentLabel(0);
    LoadMacList();
    PlaceBesideOwner(this, owner, -150, 30);
}

CMagicPacketDlg::~CMagicPacketDlg() = default;

void CMagicPacketDlg::BuildControls()
{
    setWindowTitle(tr("Magic Packet 送信"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFont(DialogFont());
    setFixedSize(DluSize(199, 236));

    auto label = [this](const QString &text, int x, int y, int w, int h, Qt::Alignment align = {}) {
        auto *l = new QLabel(text, this);
        if (align)
            l->setAlignment(align);
        PlaceDlu(l, x, y, w, h);
        return l;
    };
    label(tr("Mac Address"), 7, 7, 57, 9);
    const int byteX[6] = {8, 29, 51, 71, 92, 113};
    for (int i = 0; i < 6; ++i) {
        m_pByte[i] = new CHexByteEdit(this);
        m_pByte[i]->setObjectName(QString::number(kFirstByteEditId + i));
        PlaceDlu(m_pByte[i], byteX[i], 19, 14, 14);
    }
    for (const int x : {21, 43, 64, 85, 105})
        label(QStringLiteral("-"), x, 21, 8, 11, Qt::AlignCenter);

    m_pAddButton = new QPushButton(tr("ﾘｽﾄ追加"), this);
    m_pAddButton->setObjectName(QString::number(kAddButtonId));
    PlaceDlu(m_pAddButton, 140, 18, 35, 20);
    connect(m_pAddButton, &QPushButton::clicked, this, &CMagicPacketDlg::OnAddOrChange);

    label(tr("Comment"), 7, 40, 49, 9);
    m_pComment = new QLineEdit(this);
    m_pComment->setObjectName(QString::number(kCommentEditId));
    PlaceDlu(m_pComment, 8, 52, 146, 12);

    m_pList = new QTableView(this);
    m_pList->setObjectName(QString::number(kListId));
    PlaceDlu(m_pList, 7, 72, 184, 106);

    auto *send = new QPushButton(tr("送信"), this);
    send->setObjectName(QString::number(kSendCheckedButtonId));
    PlaceDlu(send, 13, 181, 35, 21);
    connect(send, &QPushButton::clicked, this, &CMagicPacketDlg::OnSendChecked);
    label(tr("ﾁｪｯｸ項目を送信"), 52, 188, 51, 10);
    m_pConfirm = new QCheckBox(tr("各送信ﾃﾞｰﾀ確認"), this);
    m_pConfirm->setObjectName(QString::number(kConfirmBoxId));
    PlaceDlu(m_pConfirm, 129, 185, 63, 8);
    connect(m_pConfirm, &QCheckBox::toggled, this, [this](bool on) { m_bConfirm = on; });

    auto *sendAll = new QPushButton(tr("全送信"), this);
    sendAll->setObjectName(QString::number(kSendAllButtonId));
    PlaceDlu(sendAll, 13, 205, 35, 21);
    connect(sendAll, &QPushButton::clicked, this, &CMagicPacketDlg::OnSendAll);
    label(tr("全項目を送信"), 51, 210, 51, 10);
    m_pSentLabel = label(QString(), 116, 207, 76, 13);
    m_pSentLabel->setObjectName(QString::number(kSentLabelId));

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QString::number(kOkButtonId));
    PlaceDlu(ok, 142, 7, 50, 14);
    auto *cancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QString::number(kCancelButtonId));
    PlaceDlu(cancel, 142, 24, 50, 14);
    for (QPushButton *b : {ok, cancel}) {
        b->setEnabled(false);
        b->hide();
    }
}

void CMagicPacketDlg::SetupList()
{
    m_pModel = new CMacListModel(this);
    m_pModel->SetHeaderLabels({tr("Mac Address"), tr("Comment")});
    m_pList->setModel(m_pModel);
    // Rows of one height: the view never measures the rows it does not show.
    m_pList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pList->verticalHeader()->hide();
    m_pList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_pList->setColumnWidth(0, 150);
    m_pList->setColumnWidth(1, 150);
    m_pList->setShowGrid(true);
    m_pList->setWordWrap(false);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setMouseTracking(true);
    m_pList->horizontalHeader()->setSectionsMovable(true);
    m_pList->horizontalHeader()->setSectionsClickable(true);
    m_pList->horizontalHeader()->setHighlightSections(false);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &CMagicPacketDlg::OnColumnClick);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CMagicPacketDlg::ShowContextMenu);
}

int CMagicPacketDlg::SortDirection()
{
    return g_sortDirection;
}

int CMagicPacketDlg::RowCount() const
{
    return m_pModel->rowCount();
}

MacListItem *CMagicPacketDlg::ItemOfRow(int row) const
{
    return m_pModel->ItemAt(row);
}

const MacListItem *CMagicPacketDlg::ItemAt(int row) const
{
    return ItemOfRow(row);
}

bool CMagicPacketDlg::IsChecked(int row) const
{
    return m_pModel->IsChecked(row);
}

void CMagicPacketDlg::SetChecked(int row, bool checked)
{
    m_pModel->SetChecked(row, checked);
}

int CMagicPacketDlg::RowOfItem(const MacListItem *item) const
{
    return m_pModel->RowOf(item);
}

int CMagicPacketDlg::EditedRow() const
{
    return RowOfItem(m_pEditItem);
}

void CMagicPacketDlg::AppendRow(std::unique_ptr<MacListItem> item, bool checked)
{
    m_pModel->Append(std::move(item), checked);
}

// Gives the form used in the list file: fields "0", "1a", "2B", "3c", "4d", "5e" become
// "00-1A-2B-3C-4D-5E". The result has 17 characters as long as no field holds more than two.
std::string CMagicPacketDlg::FieldMacText() const
{
    std::string mac;
    for (int i = 0; i < 6; ++i) {
        if (i)
            mac += '-';
        mac += m_pByte[i]->PaddedText().toUpper().toStdString();
    }
    return mac;
}

// Writes the Wake-on-LAN payload as text, one "<xx>" per byte: six ff bytes and then the address
// 16 times, 6 + 16 * 6 = 102 bytes or 408 characters. SendOnePacket turns on the control code flag
// before sending this text.
std::string CMagicPacketDlg::PacketText() const
{
    std::string group;
    for (const CHexByteEdit *b : m_pByte)
        group += '<' + b->PaddedText().toLower().toStdString() + '>';
    std::string packet = "<ff><ff><ff><ff><ff><ff>";
    for (int k = 0; k < 16; ++k)
        packet += group;
    return packet;
}

void CMagicPacketDlg::FillFields(const MacListItem &item, bool repaintNow)
{
    const std::string &mac = item.m_strMac;
    for (int i = 0; i < 6; ++i) {
        // Each group takes two digits and a separator, so field 2 reads from position 6. A text
        // that ends earlier leaves the remaining fields empty.
        const size_t at = size_t(3 * i);
        m_pByte[i]->setText(at < mac.size() ? QString::fromLatin1(mac.substr(at, 2)) : QString());
        // SendRows fills the fields in a loop that does not go back to the event loop between
        // steps; an ordinary update would wait, so the fields are painted at once.
        if (repaintNow)
            m_pByte[i]->repaint();
    }
    m_pComment->setText(DecodeCp932(item.m_strComment));
    if (repaintNow)
        m_pComment->repaint();
}

void CMagicPacketDlg::ResetFields()
{
    for (CHexByteEdit *b : m_pByte)
        b->setText(QStringLiteral("00"));
    m_pComment->clear();
}

void CMagicPacketDlg::EndEditing()
{
    m_pEditItem = nullptr;
    m_pAddButton->setText(tr("ﾘｽﾄ追加"));
}

void CMagicPacketDlg::OnAddOrChange()
{
    if (std::all_of(std::begin(m_pByte), std::end(m_pByte),
                    [](const CHexByteEdit *b) { return b->ByteValue() == 0; })) {
        LxMessageBox(tr("MAC Address が入力されていません　!!　"));
        return;
    }
    // A one-line field: a pasted line break would split the row's line in Mac.lst.
    QString commentText = m_pComment->text();
    const qsizetype lineBreak = commentText.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineBreak >= 0)
        commentText.truncate(lineBreak);
    if (commentText.isEmpty()) {
        LxMessageBox(tr("コメント が入力されていません　!!　"));
        return;
    }
    const std::string mac = FieldMacText();
    const std::string comment = toBytes(commentText);
    if (!m_pEditItem) {
        auto item = std::make_unique<MacListItem>();
        item->m_strMac = mac;
        item->m_strComment = comment;
        AppendRow(std::move(item), false);
    } else {
        m_pEditItem->m_strMac = mac;
        m_pEditItem->m_strComment = comment;
        m_pModel->RowChanged(RowOfItem(m_pEditItem));
        EndEditing();
    }
    ResetFields();
}

void CMagicPacketDlg::ShowContextMenu(const QPoint &pos)
{
    // Only over a row.
    if (!m_pList->indexAt(pos).isValid())
        return;
    QMenu menu(this);
    menu.setObjectName(QString::number(kListMenuId));
    QAction *edit = menu.addAction(tr("編集"));
    edit->setObjectName(QString::number(kEditItemId));
    connect(edit, &QAction::triggered, this, &CMagicPacketDlg::OnEditItem);
    QAction *remove = menu.addAction(tr("削除"));
    remove->setObjectName(QString::number(kDeleteItemId));
    connect(remove, &QAction::triggered, this, &CMagicPacketDlg::OnDeleteItem);
    menu.exec(m_pList->viewport()->mapToGlobal(pos));
}

void CMagicPacketDlg::OnEditItem()
{
    const int row = m_pList->currentIndex().row();
    MacListItem *item = ItemOfRow(row);
    if (RowCount() == 0 || !item)
        return;
    FillFields(*item, false);
    m_pEditItem = item;
    m_pAddButton->setText(tr("変更"));
}

void CMagicPacketDlg::OnDeleteItem()
{
    const int row = m_pList->currentIndex().row();
    MacListItem *item = ItemOfRow(row);
    if (RowCount() == 0 || !item)
        return;
    if (item == m_pEditItem) {
        // A later change must not reach the destroyed item.
        EndEditing();
        ResetFields();
    }
    m_pModel->RemoveRow(row);
}

void CMagicPacketDlg::OnColumnClick(int column)
{
    g_sortDirection = -g_sortDirection;
    m_pModel->Sort(column, g_sortDirection);
}

void CMagicPacketDlg::SetSentLabel(int count)
{
    m_pSentLabel->setText(sentLabelText(count));
}

void CMagicPacketDlg::OnSendChecked()
{
    SendRows(false);
}

void CMagicPacketDlg::OnSendAll()
{
    SendRows(true);
}

void CMagicPacketDlg::SendRows(bool all)
{
    if (m_bSending)
        return;
    m_bSending = true;
    m_bSendAll = all;
    m_nNextRow = 0;
    m_nSentCount = 0;
    SendNextRow();
}

void CMagicPacketDlg::SendNextRow()
{
    while (m_nNextRow < RowCount()) {
        const int r = m_nNextRow++;
        if (!IsChecked(r) && !m_bSendAll)
            continue;
        ++m_nSentCount;
        m_pSendItem = ItemOfRow(r);
        FillFields(*m_pSendItem, true);
        SetSentLabel(m_nSentCount);
        m_pSentLabel->repaint();
        // A packet sent has its pause; the next row follows when it ends.
        if (BeginPacket())
            return;
        ResetFields();
    }
    m_pSendItem = nullptr;
    m_bSending = false;
    m_bSendAll = false;
    LxMessageBox(tr("%1 件送信しました　　").arg(m_nSentCount));
    SetSentLabel(0);
}

bool CMagicPacketDlg::BeginPacket()
{
    if (!m_pService)
        return false;
    CToolService &service = *m_pService;
    m_pPrevious = service.CurrentSocket();
    m_nPreviousFlag = service.CtrlCodeFlag();

    m_strPacket = PacketText();
    service.SaveSendText();
    // Linux refuses a datagram to port 0, so the packet goes to the Wake-on-LAN port.
    CCommSocket *entry = service.OpenSocket(Broadcast, 0, kWakeOnLanPort, std::string(), m_pSendItem->m_strMac);
    if (!entry) {
        RestorePrevious();
        return false;
    }
    m_pTempSocket = entry;
    service.RefreshSocket(entry);
    service.SetSendText(m_strPacket);
    service.RepaintPanes();
    service.SetCtrlCodeFlag(1);
    service.SendAll();
    if (m_bConfirm) {
        LxMessageBox(tr("送信先： %1 　  \n\nMagic Packet を送信しました   ")
                         .arg(QString::fromLatin1(FieldMacText())));
    }
    // The packets go out at most two a second.
    m_packetPause.Start(kPacketPauseMs);
    return true;
}

void CMagicPacketDlg::EndPacket()
{
    // The service looks the entry up before it closes it: it may be gone already.
    m_pService->CloseSocket(m_pTempSocket);
    m_pTempSocket = nullptr;
    RestorePrevious();
    ResetFields();
    SendNextRow();
}

void CMagicPacketDlg::RestorePrevious()
{
    CToolService &service = *m_pService;
    // The previous socket may have closed while a confirmation was open or during the pause.
    if (!service.IsOpen(m_pPrevious))
        m_pPrevious = nullptr;
    service.SetCurrentSocket(m_pPrevious);
    m_pPrevious = nullptr;
    service.SetCtrlCodeFlag(m_nPreviousFlag);
    service.LoadSendText();
    service.RefreshReceived();
}

// An open dialog uses the path again when it saves, so set it before the dialog is constructed;
// otherwise one file is read and another written.
void CMagicPacketDlg::SetMacListPath(const QString &path) { macListPath() = path; }

QString CMagicPacketDlg::MacListPath() { return macListPath(); }

bool CMagicPacketDlg::LoadMacList()
{
    std::vector<MacListRow> rows;
    std::vector<std::string> bad;
    switch (ReadMacListFile(macListPath(), rows, bad)) {
    case MacListRead::Missing:
        return false;
    case MacListRead::Unreadable:
        m_bListUnreadable = true;
        LxMessageBox(MacListFileErrorMessage());
        return false;
    case MacListRead::Loaded:
        break;
    }
    // One message per refused line; the line is dropped.
    for (const std::string &mac : bad)
        LxMessageBox(BadMacMessage(mac));
    m_pModel->AppendRows(std::move(rows));
    return true;
}

void CMagicPacketDlg::SaveMacList()
{
    if (m_bListUnreadable)
        return;
    if (!WriteMacListFile(macListPath(), m_pModel->Rows()))
        LxMessageBox(MacListFileErrorMessage());
}

void CMagicPacketDlg::closeEvent(QCloseEvent *event)
{
    // The dialog closes once the sends under way are done.
    if (m_bSending) {
        event->ignore();
        return;
    }
    SaveMacList();
    QDialog::closeEvent(event);
}

void CMagicPacketDlg::done(int result)
{
    if (m_bSending)
        return;
    QDialog::done(result);
}

void CMagicPacketDlg::keyPressEvent(QKeyEvent *event)
{
    // The OK action is empty: Enter presses only a focused button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        // Returning here keeps QDialog from pressing a default button, so Enter in a text field
        // does nothing.
        return;
    }
    QDialog::keyPressEvent(event);
}
