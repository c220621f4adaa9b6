#pragma once
// Sends Wake-on-LAN magic packets to the ticked, or to all, MAC addresses of a list that
// lives in "Mac.lst" (in the folder the program keeps its settings in) between openings. Each packet goes through a temporary broadcast
// socket entry and the send view, like any other send.
#include "tools/dialogpause.h"
#include "tools/maclistfile.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class CCommSocket;
class CHexByteEdit;
class CToolService;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CMacListModel;
class QTableView;

class CMagicPacketDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr unsigned kWakeOnLanPort = 9;

    // Resource ids of the list's context menu and its two items.
    static constexpr int kListMenuId = 144;
    static constexpr int kEditItemId = 32793;
    static constexpr int kDeleteItemId = 32792;
    // Resource id of the first of the six MAC address byte fields; the others follow.
    static constexpr int kFirstByteEditId = 1016;
    // Pause after each packet, the dialog refusing input.
    static constexpr int kPacketPauseMs = 500;

    // service: the window's sockets and panes; without one nothing is sent.
    explicit CMagicPacketDlg(QWidget *owner = nullptr, CToolService *service = nullptr);
    ~CMagicPacketDlg() override;

    // The list file every opening reads and writes; until set, "Mac.lst" in the working
    // directory.
    static void SetMacListPath(const QString &path);
    static QString MacListPath();

    // The list from and to the list file. A file that exists but cannot be read is
    // reported and then never written over by this opening.
    bool LoadMacList();
    void SaveMacList();

    // Button 1027: adds a row, or changes the edited one.
    void OnAddOrChange();
    // Context menu commands on the list's current row.
    void OnEditItem();
    void OnDeleteItem();
    // Header click: flips the shared direction, then sorts by the column.
    void OnColumnClick(int column);
    // Buttons 1022 (ticked rows) and 1031 (all rows): the first packet goes at once, each
    // next one when the previous one's pause ends, the count message after the last pause.
    void OnSendChecked();
    void OnSendAll();
    // Whether the sends of OnSendChecked or OnSendAll are under way.
    bool IsSending() const { return m_bSending; }

    // The six fields as "00-1A-..." (upper case) and the packet as escape text.
    std::string FieldMacText() const;
    std::string PacketText() const;

    int RowCount() const;
    const MacListItem *ItemAt(int row) const;
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    int EditedRow() const;
    static int SortDirection();

    // Refused while sending, as the close box is.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildControls();
    void SetupList();
    void AppendRow(std::unique_ptr<MacListItem> item, bool checked);
    int RowOfItem(const MacListItem *item) const;
    MacListItem *ItemOfRow(int row) const;
    void FillFields(const MacListItem &item, bool repaintNow);
    void ResetFields();
    void EndEditing();
    void ShowContextMenu(const QPoint &pos);
    void SendRows(bool all);
    void SendNextRow();
    bool BeginPacket();
    void EndPacket();
    void RestorePrevious();
    void SetSentLabel(int count);

    CHexByteEdit *m_pByte[6] = {};
    QLineEdit *m_pComment = nullptr;
    QPushButton *m_pAddButton = nullptr;
    QTableView *m_pList = nullptr;
    CMacListModel *m_pModel = nullptr;
    QCheckBox *m_pConfirm = nullptr;
    QLabel *m_pSentLabel = nullptr;

    std::string m_strPacket;
    CToolService *m_pService = nullptr;
    CCommSocket *m_pTempSocket = nullptr;
    bool m_bSending = false;
    int m_nNextRow = 0;
    int m_nSentCount = 0;
    MacListItem *m_pSendItem = nullptr;
    CCommSocket *m_pPrevious = nullptr;
    int m_nPreviousFlag = 0;
    MacListItem *m_pEditItem = nullptr;
    bool m_bConfirm = false;
    bool m_bSendAll = false;
    bool m_bListUnreadable = false;
    CDialogPause m_packetPause{this, [this] { EndPacket(); }};
};
