/*
 * Serves the socket list to Qt views as a flat table of pointers to socket entries. One constant
 * table holds, per column, the header, alignment, width, cell text and comparison, and the static
 * lookups and data() read it. Texts are taken from the entry at each request, so an entry that
 * changed needs RefreshRow to have its row redrawn. Adding, removing and sorting rows is bracketed
 * by the model's signals, and the counts of marked and lit rows are kept in step with m_rows. An
 * entry must stay alive while a row points at it.
 */
#include "views/socketlistmodel.h"

#include "platform/cp932.h"
#include "sockets/commsocket.h"
#include "views/listicons.h"

#include <QPalette>

#include <algorithm>
#include <array>

namespace {

// Images 0 and 1 are a server's and an idle row's; the others show a row as current.
int lit(int image) { return image > 1 ? 1 : 0; }

// Compares rather than subtracts, so no pair of integers can overflow; bools work too, false
// coming before true.
template<typename T>
int Order(const T &a, const T &b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// A dotted IPv4 text holds no colon and an IPv6 text has at least two, so one character tells them
// apart.
bool IsIpv6Text(const std::string &address) { return address.find(':') != std::string::npos; }

// IPv4 texts keep the order they always had among themselves; IPv6 texts come after them.
int CompareAddresses(const std::string &a, const std::string &b)
{
    if (IsIpv6Text(a) != IsIpv6Text(b))
        return IsIpv6Text(a) ? 1 : -1;
    return CompareCp932NoCase(a, b);
}

// Everything the list knows of a column: its header, its place and width, the cell's
// text and the order of two entries by it.
struct Column {
    const char *header; // marked for translation
    Qt::Alignment alignment;
    int width;
    // Plain function pointers, so the lambdas in the table can capture nothing and must work from
    // the entries passed in.
    QString (*text)(const CCommSocket &entry);
    int (*compare)(const CCommSocket &a, const CCommSocket &b); // <0, 0 or >0
};

using C = CCommSocket;

// The place in this array is the column number, so the entries must follow the order of
// CSocketListModel::Column. With one entry too few this would still compile and leave null
// pointers in the last column.
const std::array<Column, CSocketListModel::kColumnCount> kColumns = {{
    {QT_TRANSLATE_NOOP("CSocketListModel", "Socket Type"), Qt::AlignLeft, 90,
     // A client that takes any certificate says so where the user looks first.
     [](const C &e) {
         return e.IsUnverified() ? CSocketListModel::UnverifiedKindText()
                                 : QString::fromLatin1(CCommSocket::KindName(e.GetKind()));
     },
     [](const C &a, const C &b) { return Order(int(a.GetKind()), int(b.GetKind())); }},
    {QT_TRANSLATE_NOOP("CSocketListModel", "Local IP"), Qt::AlignHCenter, 80,
     [](const C &e) { return DecodeCp932(e.m_strLocalIp); },
     [](const C &a, const C &b) { return CompareAddresses(a.m_strLocalIp, b.m_strLocalIp); }},
    {QT_TRANSLATE_NOOP("CSocketListModel", "Local Port"), Qt::AlignHCenter, 65,
     [](const C &e) { return QString::number(e.m_nLocalPort); },
     [](const C &a, const C &b) { return Order(a.m_nLocalPort, b.m_nLocalPort); }},
    {QT_TRANSLATE_NOOP("CSocketListModel", "Host IP"), Qt::AlignHCenter, 90,
     [](const C &e) { return DecodeCp932(e.m_strHostIp); },
     [](const C &a, const C &b) { return CompareAddresses(a.m_strHostIp, b.m_strHostIp); }},
    {QT_TRANSLATE_NOOP("CSocketListModel", "Host Port"), Qt::AlignHCenter, 65,
     [](const C &e) { return QString::number(e.m_nHostPort); },
     [](const C &a, const C &b) { return Order(a.m_nHostPort, b.m_nHostPort); }},
    {QT_TRANSLATE_NOOP("CSocketListModel", "Host Pc"), Qt::AlignHCenter, 120,
     [](const C &e) { return DecodeCp932(e.m_strHostPc); },
     [](const C &a, const C &b) { return CompareCp932NoCase(a.m_strHostPc, b.m_strHostPc); }},
    {QT_TRANSLATE_NOOP("CSocketListModel", "Echo"), Qt::AlignHCenter, 50,
     // A relay passes on what it receives: it has no echo to show.
     [](const C &e) { return IsRelayKind(e.GetKind()) ? QStringLiteral("-") : e.m_bEcho ? QStringLiteral("ON") : QStringLiteral("OFF"); },
     [](const C &a, const C &b) { return Order(a.m_bEcho, b.m_bEcho); }},
    {QT_TRANSLATE_NOOP("CSocketListModel", "Rcv Cnt"), Qt::AlignHCenter, 60,
     [](const C &e) { return QString::number(e.m_nRecvCount); },
     [](const C &a, const C &b) { return Order(a.m_nRecvCount, b.m_nRecvCount); }},
}};

} // namespace

CSocketListModel::CSocketListModel(QObject *parent) : QAbstractTableModel(parent)
{
    SetIconPalette(QPalette());
}

void CSocketListModel::SetIconPalette(const QPalette &palette)
{
    for (int i = 0; i < 4; ++i)
        m_icons[size_t(i)] = ListRowIcon(i, palette);
    // An empty model has no last row to name. Only column 0 carries icons, so the signal is
    // limited to it.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0), {Qt::DecorationRole});
}

int CSocketListModel::rowCount(const QModelIndex &parent) const
{
    // A cell has no children; a view asks with a valid parent to find that out.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CSocketListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QString CSocketListModel::HeaderText(int column)
{
    if (column < 0 || column >= kColumnCount)
        return QString();
    // The table holds the untranslated text; looking it up here lets the header follow the
    // translator installed at the time of the call.
    return tr(kColumns[size_t(column)].header);
}

int CSocketListModel::ColumnWidth(int column)
{
    return column < 0 || column >= kColumnCount ? 0 : kColumns[size_t(column)].width;
}

QString CSocketListModel::CellText(const CCommSocket &entry, int column)
{
    return column < 0 || column >= kColumnCount ? QString() : kColumns[size_t(column)].text(entry);
}

int CSocketListModel::CompareCells(const CCommSocket &a, const CCommSocket &b, int column)
{
    return column < 0 || column >= kColumnCount ? 0 : kColumns[size_t(column)].compare(a, b);
}

QVariant CSocketListModel::data(const QModelIndex &index, int role) const
{
    // isValid() already rules out negative rows and columns, so only the upper bounds are left to
    // check before indexing.
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= kColumnCount)
        return QVariant();
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.entry ? CellText(*row.entry, index.column()) : QString();
    case Qt::DecorationRole:
        // An image number outside 0 to 3 is kept in the row but shows no icon, rather than reading
        // past m_icons.
        if (index.column() == 0 && row.image >= 0 && row.image < 4)
            return m_icons[size_t(row.image)];
        return QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(kColumns[size_t(index.column())].alignment | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        return row.entry ? TlsToolTip(*row.entry) : QVariant();
    default:
        return QVariant();
    }
}

QString CSocketListModel::UnverifiedKindText()
{
    return QString::fromLatin1(CCommSocket::KindName(TlsClient)) + tr(" (検証しない)");
}

QVariant CSocketListModel::TlsToolTip(const CCommSocket &entry)
{
    if (!entry.IsTls() || IsListeningKind(entry.GetKind()))
        return QVariant();
    // Asked before TlsInfo, so the handshake text wins whatever the session details hold by then.
    if (entry.IsHandshaking())
        return tr("TLS ハンドシェイク中");
    const TlsConnectionInfo info = entry.TlsInfo();
    if (info.protocol.empty())
        return QVariant();
    const QString subject = info.peerSubject.empty() ? tr("(証明書なし)") : QString::fromStdString(info.peerSubject);
    return tr("%1  %2\n相手の証明書: %3").arg(QString::fromStdString(info.protocol),
                                           QString::fromStdString(info.cipher), subject);
}

QVariant CSocketListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole)
        return HeaderText(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColumns[size_t(section)].alignment | Qt::AlignVCenter);
    return QVariant();
}

int CSocketListModel::AppendRow(CCommSocket *entry, int image)
{
    const int row = int(m_rows.size());
    // Views must hear of the new row before m_rows grows and again after. Both ends are the old
    // size because the row goes last.
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back(Row{entry, image, false});
    m_nLit += lit(image);
    endInsertRows();
    return row;
}

bool CSocketListModel::DeleteRow(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    // The counts are lowered while the row still exists; after the erase its mark and image could
    // no longer be read here.
    m_nMarked -= m_rows[size_t(row)].marked ? 1 : 0;
    m_nLit -= lit(m_rows[size_t(row)].image);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

void CSocketListModel::Clear()
{
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    m_nMarked = 0;
    m_nLit = 0;
    endResetModel();
}

CCommSocket *CSocketListModel::Entry(int row) const
{
    return row < 0 || row >= int(m_rows.size()) ? nullptr : m_rows[size_t(row)].entry;
}

int CSocketListModel::RowOf(const CCommSocket *entry) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].entry == entry)
            return int(i);
    return -1;
}

int CSocketListModel::Image(int row) const
{
    return row < 0 || row >= int(m_rows.size()) ? -1 : m_rows[size_t(row)].image;
}

void CSocketListModel::SetImage(int row, int image)
{
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].image == image)
        return;
    // Adds only the difference: going from image 0 to 2 adds 1, from 2 to 3 adds 0, from 3 to 1
    // takes 1 off. The old image must still be in the row at this point.
    m_nLit += lit(image) - lit(m_rows[size_t(row)].image);
    m_rows[size_t(row)].image = image;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::DecorationRole});
}

bool CSocketListModel::IsMarked(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)].marked;
}

// Changes this row alone and emits nothing. A caller moving the mark has to unmark the former row,
// or MarkedCount would reach 2, and to ask for the redraw. Setting the same state twice is
// ignored, so it is not counted twice.
void CSocketListModel::SetMarked(int row, bool marked)
{
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].marked == marked)
        return;
    m_rows[size_t(row)].marked = marked;
    m_nMarked += marked ? 1 : -1;
}

void CSocketListModel::RefreshRow(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void CSocketListModel::SortRows(
    const std::function<bool(const CCommSocket *, const CCommSocket *)> &less)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after layoutAboutToBeChanged, because receivers may create persistent indexes in answer
    // to that signal, to save a selection for instance.
    const QModelIndexList before = persistentIndexList();
    std::vector<size_t> order(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Row numbers are sorted instead of the rows, since the old places are needed to move the
    // indexes. The sort is stable, so rows that less finds equal keep their order; less must be a
    // strict ordering, false for equal entries.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return less(m_rows[a].entry, m_rows[b].entry);
    });
    std::vector<Row> sorted;
    std::vector<int> newRowOf(m_rows.size());
    sorted.reserve(m_rows.size());
    // order[i] is the old row now at place i, and newRowOf is its inverse. With order {2, 0, 1},
    // newRowOf becomes {1, 2, 0}: old row 0 is now row 1.
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(m_rows[order[i]]);
        newRowOf[order[i]] = int(i);
    }
    m_rows.swap(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    // Both lists must match item by item, so each old index gets its successor at the same place,
    // with its column unchanged.
    for (const QModelIndex &old : before)
        after << index(newRowOf[size_t(old.row())], old.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
