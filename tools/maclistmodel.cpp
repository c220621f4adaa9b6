#include "tools/maclistmodel.h"

#include "platform/cp932.h"

#include <algorithm>
#include <numeric>

CMacListModel::CMacListModel(QObject *parent) : QAbstractTableModel(parent) {}

CMacListModel::~CMacListModel() = default;

int CMacListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CMacListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant CMacListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    const bool mac = index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
        return DecodeCp932(mac ? row.item->m_strMac : row.item->m_strComment);
    case Qt::CheckStateRole:
        if (mac)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (mac)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

bool CMacListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags CMacListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant CMacListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_headers[section];
    if (role == Qt::TextAlignmentRole)
        return int(section == 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void CMacListModel::SetHeaderLabels(const QStringList &labels)
{
    m_headers = labels;
    emit headerDataChanged(Qt::Horizontal, 0, 1);
}

void CMacListModel::Append(std::unique_ptr<MacListItem> item, bool checked)
{
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back({std::move(item), checked});
    endInsertRows();
}

void CMacListModel::AppendRows(std::vector<MacListRow> &&rows)
{
    if (rows.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.reserve(m_rows.size() + rows.size());
    for (MacListRow &r : rows)
        m_rows.push_back({std::make_unique<MacListItem>(std::move(r.item)), r.checked});
    endInsertRows();
}

void CMacListModel::RemoveRow(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void CMacListModel::RowChanged(int row)
{
    if (row >= 0 && row < int(m_rows.size()))
        emit dataChanged(index(row, 0), index(row, 1));
}

void CMacListModel::Sort(int column, int direction)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this, column, direction](int a, int b) {
        const MacListItem &ia = *m_rows[size_t(a)].item;
        const MacListItem &ib = *m_rows[size_t(b)].item;
        const std::string &ka = column == 0 ? ia.m_strMac : ia.m_strComment;
        const std::string &kb = column == 0 ? ib.m_strMac : ib.m_strComment;
        return CompareCp932NoCase(ka, kb) * direction < 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newRowOf(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRowOf[size_t(order[i])] = int(i);
        sorted.push_back(std::move(m_rows[size_t(order[i])]));
    }
    m_rows = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before)
        after.append(index(newRowOf[size_t(i.row())], i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

MacListItem *CMacListModel::ItemAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].item.get() : nullptr;
}

bool CMacListModel::IsChecked(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)].checked;
}

void CMacListModel::SetChecked(int row, bool checked)
{
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].checked == checked)
        return;
    m_rows[size_t(row)].checked = checked;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

int CMacListModel::RowOf(const MacListItem *item) const
{
    for (size_t r = 0; item && r < m_rows.size(); ++r) {
        if (m_rows[r].item.get() == item)
            return int(r);
    }
    return -1;
}

std::vector<MacListRow> CMacListModel::Rows() const
{
    std::vector<MacListRow> rows;
    rows.reserve(m_rows.size());
    for (const Row &r : m_rows)
        rows.push_back({*r.item, r.checked});
    return rows;
}
