#pragma once
// Files dropped anywhere on a window are opened, whichever of its widgets they land on:
// an edit pane would otherwise take the file's address as text.
#include <QObject>

#include <functional>

class QWidget;

class CFileDropFilter : public QObject
{
    Q_OBJECT
public:
    // Watches the application's drag events for widgets of window; open gets the first
    // dropped file when that is a local file.
    CFileDropFilter(QWidget *window, std::function<void(const QString &path)> open);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_pWindow;
    std::function<void(const QString &)> m_open;
};
