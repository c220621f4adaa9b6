#pragma once
// The About box: icon, version line, copyright line, OK.
#include <QDialog>

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget *owner = nullptr);
};
