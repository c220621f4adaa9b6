/*
 * Joins the problem signals of the socket table and the histories to message boxes, with one
 * program-wide record of the tables being held.
 */
#include "views/problemboxes.h"

#include "history/historyproblems.h"
#include "sockets/sockettable.h"
#include "views/messagebox.h"

#include <QTimer>

#include <set>

namespace {

std::multiset<const CSocketTable *> &HeldTables()
{
    // A multiset lets holds on one table nest: after two holders, boxes return only when both are
    // gone.
    static std::multiset<const CSocketTable *> held;
    return held;
}

} // namespace

CHeldTableProblems::CHeldTableProblems(CSocketTable *table) : m_pTable(table) { HeldTables().insert(table); }

// Erasing by iterator removes one copy; erasing by value would end the other holds too.
CHeldTableProblems::~CHeldTableProblems() { HeldTables().erase(HeldTables().find(m_pTable)); }

void ShowTableProblems(CSocketTable *table, QObject *context)
{
    QObject::connect(table, &CSocketTable::Problem, context, [context, table](const QString &text) {
        if (HeldTables().count(table) > 0)
            return;
        if (CCommSocket::InEventHandler())
            QTimer::singleShot(0, context, [text] { LxMessageBox(text); });
        else
            LxMessageBox(text);
    });
}

void ShowHistoryProblems(CHistoryProblems *problems, QObject *context)
{
    QObject::connect(problems, &CHistoryProblems::Problem, context,
                     [](const QString &text) { LxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); });
}
