#pragma once
// The window's boxes for what the socket table and the histories report: the layers
// below only signal.
class CHistoryProblems;
class CSocketTable;
class QObject;

// Each Problem of the table in a box; one raised inside an entry's handler waits for the
// event loop, since the box's own loop would run inside the handler, where the user could
// destroy that entry or any other under it.
void ShowTableProblems(CSocketTable *table, QObject *context);
// While one lives, the table's problems raise no box: whoever holds them tells them
// together.
class CHeldTableProblems
{
public:
    explicit CHeldTableProblems(CSocketTable *table);
    ~CHeldTableProblems();
    CHeldTableProblems(const CHeldTableProblems &) = delete;
    CHeldTableProblems &operator=(const CHeldTableProblems &) = delete;

private:
    CSocketTable *m_pTable;
};
// Each problem of the histories in a box with an exclamation icon.
void ShowHistoryProblems(CHistoryProblems *problems, QObject *context);
