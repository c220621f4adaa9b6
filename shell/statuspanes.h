#pragma once
// The status bar's six panes: the message area, the receive length, and the kana, caps,
// num and scroll lock indicators.
#include <QObject>
#include <QString>

class QLabel;
class QStatusBar;

class CStatusPanes : public QObject
{
    Q_OBJECT
public:
    explicit CStatusPanes(QStatusBar *bar);

    QLabel *Pane(int i) const;
    QString PaneText(int i) const;
    void SetMessage(const QString &text);
    // The message area's room beyond what its text needs (negative when the text is cut).
    int MessageSpare() const;
    void SetReceiveLength(const QString &text);
    // Reads the lock keys and shows or blanks panes 2 to 5.
    void UpdateLocks();
    // While compact, a lock pane with nothing to show leaves its room to the others.
    void SetLocksCompact(bool compact);

signals:
    void MessageChanged();

private:
    QLabel *m_panes[6] = {};
    bool m_bLocksCompact = false;
};
