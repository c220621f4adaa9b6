/*
 * Emits the signal by a queued call holding its own text.
 */
#include "history/historyproblems.h"

void CHistoryProblems::Report(const QString &text)
{
    QMetaObject::invokeMethod(this, [this, text] { emit Problem(text); }, Qt::QueuedConnection);
}
