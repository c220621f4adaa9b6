#pragma once
// The magic packet sender's rows as a table model: the view asks for the texts of the
// rows it shows, so a list of millions of rows opens and closes at once. Each row owns
// its item; the check state belongs to the row.
#include "tools/maclistfile.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <vector>

class CMacListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CMacListModel(QObject *parent = nullptr);
    ~CMacListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetHeaderLabels(const QStringList &labels);
    // Rows go at the end, in order.
    void Append(std::unique_ptr<MacListItem> item, bool checked);
    void AppendRows(std::vector<MacListRow> &&rows);
    void RemoveRow(int row);
    // The row's texts changed.
    void RowChanged(int row);
    // Stable sort by the column's text (MAC or comment), CP932 case-insensitive, times
    // direction (1 ascending, -1 descending); selections follow their rows.
    void Sort(int column, int direction);

    MacListItem *ItemAt(int row) const;
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    int RowOf(const MacListItem *item) const;
    // Every row in its present order, for the list file.
    std::vector<MacListRow> Rows() const;

private:
    struct Row {
        std::unique_ptr<MacListItem> item;
        bool checked = false;
    };
    std::vector<Row> m_rows;
    QStringList m_headers;
};
