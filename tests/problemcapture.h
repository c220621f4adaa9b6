#pragma once
// Records what the histories report, in place of the window or console that would tell
// the user.
#include "history/historyproblems.h"
#include "history/recvstore.h"

#include <QStringList>

class HistoryProblemCapture
{
public:
    HistoryProblemCapture() : m_previous(CRecvStore::SetProblems(&m_problems))
    {
        QObject::connect(&m_problems, &CHistoryProblems::Problem, &m_problems,
                         [this](const QString &text) { texts << text; });
    }
    ~HistoryProblemCapture() { CRecvStore::SetProblems(m_previous); }
    HistoryProblemCapture(const HistoryProblemCapture &) = delete;
    HistoryProblemCapture &operator=(const HistoryProblemCapture &) = delete;

    QStringList texts;

private:
    CHistoryProblems m_problems;
    CHistoryProblems *m_previous;
};
