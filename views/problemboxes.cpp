#include "views/problemboxes.h"

#include "history/historyproblems.h"
#include "sockets/sockettable.h"
#include "views/messagebox.h"

#include <QTimer>

void ShowTableProblems(CSocketTable *table, QObject *context)
{
    QObject::connect(table, &CSocketTable::Problem, context, [context](const QString &text) {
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
