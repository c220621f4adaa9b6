#include "views/autoreplydlg.h"

#include "platform/cp932.h"
#include "views/messagebox.h"
#include "sockets/autoreply.h"
#include "sockets/autoreplyfile.h"
#include "sockets/commsocket.h"
#include "views/dialogunits.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const char *const kMatchTexts[] = {QT_TRANSLATE_NOOP("CAutoReplyDlg", "完全一致"), QT_TRANSLATE_NOOP("CAutoReplyDlg", "含む"),
                                   QT_TRANSLATE_NOOP("CAutoReplyDlg", "正規表現"), "HEX"};
// In the order of RuleDirection and RuleAction.
const char *const kDirectionTexts[] = {QT_TRANSLATE_NOOP("CAutoReplyDlg", "両方"),
                                       QT_TRANSLATE_NOOP("CAutoReplyDlg", "ｸﾗｲｱﾝﾄから"),
                                       QT_TRANSLATE_NOOP("CAutoReplyDlg", "ｻｰﾊﾞから")};
const char *const kActionTexts[] = {QT_TRANSLATE_NOOP("CAutoReplyDlg", "応答"), QT_TRANSLATE_NOOP("CAutoReplyDlg", "置換"),
                                    QT_TRANSLATE_NOOP("CAutoReplyDlg", "破棄"), QT_TRANSLATE_NOOP("CAutoReplyDlg", "遅延")};
// Scope items: all entries, every kind the rules file names, one local port.
constexpr int kScopePortItem = 1 + int(std::size(kReplyScopeKinds));

QString Text(const std::string &bytes) { return DecodeCp932(bytes); }
std::string Bytes(const QString &text) { return EncodeCp932(text).toStdString(); }

} // namespace

CAutoReplyDlg::CAutoReplyDlg(CAutoReplyEngine &engine, SaveFn save, QWidget *owner)
    : QDialog(owner), m_engine(engine), m_save(std::move(save))
{
    setObjectName(u"autoReply"_s);
    setWindowTitle(tr("自動応答"));
    setFont(DialogFont());
    // The template's size, within the screen the dialog opens on.
    QSize size = DluSize(460, 220);
    if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);

    m_pTable = new QTableWidget(0, ColCount, this);
    m_pTable->setObjectName(u"rules"_s);
    m_pTable->setHorizontalHeaderLabels({tr("有効"), tr("名前"), tr("照合"), tr("パターン"), tr("応答"), tr("遅延(ms)"),
                                         tr("範囲"), tr("ﾎﾟｰﾄ"), tr("方向"), tr("動作"), tr("ﾋｯﾄ数")});
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every column is the user's to widen; FitColumns gives them their first widths.
    m_pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_pTable->verticalHeader()->setVisible(true);

    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    auto *add = button("add", tr("追加"));
    auto *remove = button("remove", tr("削除"));
    auto *up = button("up", tr("上へ"));
    auto *down = button("down", tr("下へ"));
    auto *import = button("import", tr("ｲﾝﾎﾟｰﾄ..."));
    auto *exportButton = button("export", tr("ｴｸｽﾎﾟｰﾄ..."));
    auto *ok = button("1", tr("OK"));
    ok->setDefault(true);
    auto *cancel = button("2", tr("ｷｬﾝｾﾙ"));

    auto *side = new QVBoxLayout;
    for (QPushButton *b : {add, remove, up, down, import, exportButton})
        side->addWidget(b);
    side->addStretch();
    side->addWidget(ok);
    side->addWidget(cancel);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_pTable, 1);
    layout->addLayout(side);

    connect(add, &QPushButton::clicked, this, [this] {
        CAutoReplyRule rule;
        rule.name = Bytes(tr("規則 %1").arg(m_pTable->rowCount() + 1));
        const int row = m_pTable->currentRow() >= 0 ? m_pTable->currentRow() + 1 : m_pTable->rowCount();
        m_bRowsAreEngineRules = false;
        AddRow(rule, row, 0);
        m_pTable->selectRow(row);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_pTable->currentRow() >= 0) {
            m_bRowsAreEngineRules = false;
            m_pTable->removeRow(m_pTable->currentRow());
        }
    });
    connect(up, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveRow(1); });
    connect(import, &QPushButton::clicked, this, &CAutoReplyDlg::Import);
    connect(exportButton, &QPushButton::clicked, this, &CAutoReplyDlg::Export);
    connect(ok, &QPushButton::clicked, this, &CAutoReplyDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CAutoReplyDlg::reject);
    connect(&m_engine, &CAutoReplyEngine::RuleHit, this, [this](int index) {
        if (m_bRowsAreEngineRules && index < m_pTable->rowCount())
            if (QTableWidgetItem *item = m_pTable->item(index, ColHits))
                item->setText(QString::number(m_engine.Hits(index)));
    });

    const auto &rules = m_engine.Rules();
    for (size_t i = 0; i < rules.size(); ++i)
        AddRow(rules[i], int(i), m_engine.Hits(int(i)));
}

void CAutoReplyDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_bColumnsFitted) {
        m_bColumnsFitted = true;
        FitColumns();
    }
}

void CAutoReplyDlg::FitColumns()
{
    QHeaderView *head = m_pTable->horizontalHeader();
    int others = 0;
    for (int c = 0; c < ColCount; ++c) {
        if (c == ColPattern || c == ColReply)
            continue;
        m_pTable->resizeColumnToContents(c);
        others += head->sectionSize(c);
    }
    // Pattern and reply share what is left, each at least as wide as its header and texts.
    const int share = (m_pTable->viewport()->width() - others) / 2;
    for (int c : {int(ColPattern), int(ColReply)}) {
        m_pTable->resizeColumnToContents(c);
        head->resizeSection(c, std::max(head->sectionSize(c), share));
    }
}

void CAutoReplyDlg::AddRow(const CAutoReplyRule &rule, int row, int64_t hits)
{
    m_pTable->insertRow(row);
    auto *enabled = new QTableWidgetItem;
    enabled->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    enabled->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
    m_pTable->setItem(row, ColEnabled, enabled);
    m_pTable->setItem(row, ColName, new QTableWidgetItem(Text(rule.name)));
    auto *match = new QComboBox;
    for (const char *t : kMatchTexts)
        match->addItem(tr(t));
    match->setCurrentIndex(int(rule.match));
    m_pTable->setCellWidget(row, ColMatch, match);
    m_pTable->setItem(row, ColPattern, new QTableWidgetItem(Text(rule.pattern)));
    m_pTable->setItem(row, ColReply, new QTableWidgetItem(Text(rule.reply)));
    auto *delay = new QSpinBox;
    delay->setRange(0, CAutoReplyRule::kMaxDelayMs);
    delay->setValue(rule.delayMs);
    m_pTable->setCellWidget(row, ColDelay, delay);
    auto *scope = new QComboBox;
    scope->addItem(tr("全ｿｹｯﾄ"));
    for (int k : kReplyScopeKinds)
        scope->addItem(QString::fromLatin1(CCommSocket::KindName(k)));
    scope->addItem(tr("ﾛｰｶﾙﾎﾟｰﾄ"));
    int scopeItem = 0;
    if (rule.scope == ReplyScope::Kind)
        for (size_t k = 0; k < std::size(kReplyScopeKinds); ++k)
            if (kReplyScopeKinds[k] == rule.scopeValue)
                scopeItem = int(k) + 1;
    if (rule.scope == ReplyScope::LocalPort)
        scopeItem = kScopePortItem;
    scope->setCurrentIndex(scopeItem);
    m_pTable->setCellWidget(row, ColScope, scope);
    auto *port = new QSpinBox;
    port->setRange(0, 65535);
    port->setValue(rule.scope == ReplyScope::LocalPort ? rule.scopeValue : 0);
    port->setEnabled(scopeItem == kScopePortItem);
    connect(scope, &QComboBox::currentIndexChanged, port, [port](int i) { port->setEnabled(i == kScopePortItem); });
    m_pTable->setCellWidget(row, ColPort, port);
    // What a relay does with a match; ordinary entries take "both" and "reply" rules only.
    auto *direction = new QComboBox;
    for (const char *t : kDirectionTexts)
        direction->addItem(tr(t));
    direction->setCurrentIndex(int(rule.direction));
    m_pTable->setCellWidget(row, ColDirection, direction);
    auto *action = new QComboBox;
    for (const char *t : kActionTexts)
        action->addItem(tr(t));
    action->setCurrentIndex(int(rule.action));
    m_pTable->setCellWidget(row, ColAction, action);
    auto *hitItem = new QTableWidgetItem(QString::number(hits));
    hitItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    m_pTable->setItem(row, ColHits, hitItem);
}

CAutoReplyRule CAutoReplyDlg::RowRule(int row) const
{
    CAutoReplyRule r;
    r.enabled = m_pTable->item(row, ColEnabled)->checkState() == Qt::Checked;
    r.name = Bytes(m_pTable->item(row, ColName)->text());
    r.match = MatchKind(qobject_cast<QComboBox *>(m_pTable->cellWidget(row, ColMatch))->currentIndex());
    r.pattern = Bytes(m_pTable->item(row, ColPattern)->text());
    r.reply = Bytes(m_pTable->item(row, ColReply)->text());
    r.delayMs = qobject_cast<QSpinBox *>(m_pTable->cellWidget(row, ColDelay))->value();
    r.direction = RuleDirection(qobject_cast<QComboBox *>(m_pTable->cellWidget(row, ColDirection))->currentIndex());
    r.action = RuleAction(qobject_cast<QComboBox *>(m_pTable->cellWidget(row, ColAction))->currentIndex());
    const int scope = qobject_cast<QComboBox *>(m_pTable->cellWidget(row, ColScope))->currentIndex();
    if (scope == kScopePortItem) {
        r.scope = ReplyScope::LocalPort;
        r.scopeValue = qobject_cast<QSpinBox *>(m_pTable->cellWidget(row, ColPort))->value();
    } else if (scope > 0) {
        r.scope = ReplyScope::Kind;
        r.scopeValue = kReplyScopeKinds[scope - 1];
    }
    return r;
}

std::vector<CAutoReplyRule> CAutoReplyDlg::RulesInTable() const
{
    std::vector<CAutoReplyRule> rules;
    for (int row = 0; row < m_pTable->rowCount(); ++row)
        rules.push_back(RowRule(row));
    return rules;
}

void CAutoReplyDlg::SetRulesInTable(const std::vector<CAutoReplyRule> &rules)
{
    m_bRowsAreEngineRules = false;
    m_pTable->setRowCount(0);
    for (size_t i = 0; i < rules.size(); ++i)
        AddRow(rules[i], int(i), 0);
}

void CAutoReplyDlg::MoveRow(int step)
{
    const int row = m_pTable->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= m_pTable->rowCount())
        return;
    m_bRowsAreEngineRules = false;
    const CAutoReplyRule rule = RowRule(row);
    const QString hits = m_pTable->item(row, ColHits)->text();
    m_pTable->removeRow(row);
    AddRow(rule, to, hits.toLongLong());
    m_pTable->selectRow(to);
}

void CAutoReplyDlg::Import()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("規則のｲﾝﾎﾟｰﾄ"), QString(), tr("規則ﾌｧｲﾙ (*.json)"));
    if (path.isEmpty())
        return;
    std::vector<CAutoReplyRule> rules;
    QString error;
    if (!ReadAutoReplyFile(path, rules, &error)) {
        LxMessageBox(error);
        return;
    }
    SetRulesInTable(rules);
}

void CAutoReplyDlg::Export()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("規則のｴｸｽﾎﾟｰﾄ"), QString(), tr("規則ﾌｧｲﾙ (*.json)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!WriteAutoReplyFile(path, RulesInTable(), &error))
        LxMessageBox(error);
}

void CAutoReplyDlg::accept()
{
    const std::vector<CAutoReplyRule> rules = RulesInTable();
    int bad = -1;
    QString error;
    if (!m_engine.SetRules(rules, &bad, &error)) {
        m_pTable->selectRow(bad);
        LxMessageBox(tr("規則 %1 は使えません　　\n\n %2").arg(bad + 1).arg(error));
        return;
    }
    if (m_save)
        m_save(rules);
    QDialog::accept();
}
