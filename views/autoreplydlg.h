#pragma once
// The automatic-reply rules: a table of rules in order (enabled, name, match kind,
// pattern, reply, delay, scope, the relay direction and action, hit count) with add,
// remove, move, import and export.
// OK hands the rules to the engine, which refuses a rule that does not compile; the dialog
// then stays open on that row with the reason.
#include "sockets/autoreplyrule.h"

#include <QDialog>

#include <functional>
#include <vector>

class CAutoReplyEngine;
class QTableWidget;

class CAutoReplyDlg : public QDialog
{
    Q_OBJECT
public:
    // save keeps the rules the engine took (the rules file).
    using SaveFn = std::function<void(const std::vector<CAutoReplyRule> &)>;
    CAutoReplyDlg(CAutoReplyEngine &engine, SaveFn save, QWidget *owner = nullptr);

    QTableWidget *Table() const { return m_pTable; }
    std::vector<CAutoReplyRule> RulesInTable() const;
    void SetRulesInTable(const std::vector<CAutoReplyRule> &rules);
    void accept() override;
    // Sets the columns' widths to their contents, the pattern and reply taking the rest.
    void FitColumns();

    enum Column {
        ColEnabled,
        ColName,
        ColMatch,
        ColPattern,
        ColReply,
        ColDelay,
        ColScope,
        ColPort,
        ColDirection,
        ColAction,
        ColHits,
        ColCount
    };

protected:
    void showEvent(QShowEvent *event) override;

private:
    void AddRow(const CAutoReplyRule &rule, int row, int64_t hits);
    CAutoReplyRule RowRule(int row) const;
    void MoveRow(int step);
    void Import();
    void Export();

    CAutoReplyEngine &m_engine;
    SaveFn m_save;
    QTableWidget *m_pTable = nullptr;
    // The table's rows still stand for the engine's rules of the same index: hits show.
    bool m_bRowsAreEngineRules = true;
    bool m_bColumnsFitted = false;
};
