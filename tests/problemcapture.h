#pragma once
// Records what the histories report, in place of the window or console that would tell
// the user.
#include "history/historyproblems.h"
#include "history/historybudget.h"

#include <QStringList>

class HistoryProblemCapture
{
public:
    explicit HistoryProblemCapture(CHistoryBudget &budget)
        : m_budget(budget), m_previous(budget.SetProblems(&m_problems))
    {
        QObject::connect(&m_problems, &CHistoryProblems::Problem, &m_problems,
                         [this](const QString &text) { texts << text; });
    }
    ~HistoryProblemCapture() { m_budget.SetProblems(m_previous); }
    HistoryProblemCapture(const HistoryProblemCapture &) = delete;
    HistoryProblemCapture &operator=(const HistoryProblemCapture &) = delete;

    QStringList texts;

private:
    CHistoryBudget &m_budget;
    CHistoryProblems m_problems;
    CHistoryProblems *m_previous;
};
