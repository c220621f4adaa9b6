#pragma once
// The socket list's rows: each shows one socket entry (held by the socket table) and
// carries its image and current mark. Cell texts come from the entry whenever a cell is
// drawn.
#include <QAbstractTableModel>
#include <QIcon>

#include <array>
#include <functional>
#include <vector>

class CCommSocket;

class CSocketListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The columns in their first order on screen; the user may move them.
    enum Column : int {
        ColumnKind,
        ColumnLocalIp,
        ColumnLocalPort,
        ColumnHostIp,
        ColumnHostPort,
        ColumnHostPc,
        ColumnEcho,
        ColumnRecvCount,
        kColumnCount
    };

    explicit CSocketListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString HeaderText(int column);
    static int ColumnWidth(int column);
    // The "Socket Type" text of a TLS client that checks no certificate.
    static QString UnverifiedKindText();
    // The "Socket Type" text of a client waiting to connect again, with its attempts.
    static QString ReconnectingText(const QString &kind, int retries);
    // Protocol, cipher and peer certificate of a TLS entry; none for other kinds.
    static QVariant TlsToolTip(const CCommSocket &entry);
    static QString CellText(const CCommSocket &entry, int column);
    // The order of two entries by a column: <0, 0 or >0.
    static int CompareCells(const CCommSocket &a, const CCommSocket &b, int column);

    // Appends a row showing entry; returns its index.
    int AppendRow(CCommSocket *entry, int image);
    bool DeleteRow(int row);
    void Clear();

    CCommSocket *Entry(int row) const;
    int RowOf(const CCommSocket *entry) const;
    int Image(int row) const;
    void SetImage(int row, int image);
    bool IsMarked(int row) const;
    void SetMarked(int row, bool marked);
    // Rows marked current: 0 or 1, counted so that the view need not look through them.
    int MarkedCount() const { return m_nMarked; }
    // Rows whose image is past the first two (idle ones), counted for the same reason.
    int LitCount() const { return m_nLit; }
    // Draws the row images anew for the list's palette.
    void SetIconPalette(const QPalette &palette);
    // Redraws one row.
    void RefreshRow(int row);
    // Reorders the rows by less (first before second); persistent indexes follow.
    void SortRows(const std::function<bool(const CCommSocket *, const CCommSocket *)> &less);

private:
    struct Row {
        CCommSocket *entry = nullptr;
        int image = 0;
        bool marked = false;
    };
    std::vector<Row> m_rows;
    int m_nMarked = 0;
    int m_nLit = 0;
    std::array<QIcon, 4> m_icons;
};
