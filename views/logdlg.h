#pragma once
// "ﾛｸﾞ記録": which entries a live log takes (the current one, or every entry, those opened
// later too), in which form, and its file.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CLogDlg : public QDialog
{
    Q_OBJECT
public:
    // The order of the form box.
    enum Format { Raw, Stamped, Records, Capture };

    // hasCurrent: an entry is current (else only every entry can be logged).
    CLogDlg(bool hasCurrent, QWidget *owner);

    bool AllEntries() const;
    int FormatIndex() const;
    QString Path() const;

private:
    void Browse();
    void UpdateOk();

    QRadioButton *m_pCurrent = nullptr;
    QRadioButton *m_pAll = nullptr;
    QComboBox *m_pFormat = nullptr;
    QLineEdit *m_pFile = nullptr;
    QPushButton *m_pOk = nullptr;
};
