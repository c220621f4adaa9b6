#pragma once
// The socket list pane: one row per open socket entry of the socket table. The user makes
// a row current by clicking it, toggles echo and deletes rows (closing their entries) from
// its context menu, and sorts by clicking a header.
#include "views/cmdtarget.h"

#include <QTreeView>

#include <string>

class CCommSocket;
class CCurrentEntry;
class CSocketListModel;
class CSocketTable;
class QMenu;

class CInfoListView : public QTreeView, public CCmdTarget
{
    Q_OBJECT
public:
    // Row images: monitor screens red, grey, cyan, yellow.
    enum RowImage : int { ImageServer = 0, ImageIdle = 1, ImageCurrent = 2, ImageCurrentBroadcast = 3 };

    explicit CInfoListView(QWidget *parent = nullptr);
    ~CInfoListView() override;

    // The table whose entries the list shows: a row comes with each entry added and goes
    // with it. Delete closes entries through it.
    void SetSocketTable(CSocketTable *table);
    CSocketTable *SocketTable() const { return m_pTable; }

    // The one socket list (set by the constructor, cleared by the destructor).
    static CInfoListView *Instance();

    // What the list switches, clears and forgets through, and whose changes its current
    // mark follows. Without it the list sets only the frame's pointer and its own marks.
    void SetCurrentEntry(CCurrentEntry *current);

    // Appends a row showing the entry, marks it current (not a TCP Server) and lets the
    // panes follow the frame's current socket.
    bool AddSocket(CCommSocket *socket);
    // Removes the entry's row; always true.
    bool RemoveSocket(CCommSocket *socket);
    // Removes a row; a current row leaves no current socket.
    bool RemoveRow(int row);
    bool MarkCurrent(CCommSocket *socket);
    void UnmarkAll();
    // -1 for a row out of range, else image.
    int SetRowImage(int row, int image);
    void RefreshSocket(CCommSocket *socket);
    // The first Ping Socket entry in row order, or null.
    CCommSocket *FindPingSocket();

    int RowCount() const;
    CCommSocket *SocketAt(int row) const;
    int RowOf(const CCommSocket *socket) const;
    int RowImageOf(int row) const;
    bool IsMarked(int row) const;
    // The row the context menu's commands act on (the last selected), or -1.
    int SelectionMark() const;
    void SetSelectionMark(int row);
    int SortDirection() const { return m_nSortDirection; }
    // The column's starting width: its given width, widened to what it must show uncut.
    int DefaultColumnWidth(int column) const;
    // The cell text as drawn.
    QString CellText(int row, int column) const;

    // A click at a point of the viewport, as the mouse delivers it.
    void OnClick(const QPoint &pos);
    // Flips the shared direction, then sorts by the column.
    void OnColumnClick(int column);
    void ToggleEcho();
    void EditDisturbance();
    void OnDelete();
    // Key difference of two entries for a column, times direction.
    static int CompareRows(const CCommSocket *first, const CCommSocket *second, int column,
                           int direction);

    // The context popup; shown by a request over a row.
    QMenu *ContextMenu() const { return m_pContextMenu; }

    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCmdUI &ui) override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A new palette redraws the row images.
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void OnEntryAdded(CCommSocket *entry);
    void AppendRow(CCommSocket *socket);
    void ForgetRows(int first, int last);
    void BuildContextMenu();
    void UpdateContextMenu();
    // Widens the address columns to an IPv6 text of the entry's row.
    void FitAddressColumns(const CCommSocket *socket);
    CCommSocket *MarkedEntry() const;
    // Selects the current entry's row, or none when there is no current entry.
    void HighlightMarkedRow();

    CSocketListModel *m_pModel = nullptr;
    CSocketTable *m_pTable = nullptr;
    CCurrentEntry *m_pCurrent = nullptr;
    QMenu *m_pContextMenu = nullptr;
    int m_nSortDirection = 1;
};
