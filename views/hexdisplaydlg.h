#pragma once
// Shows a stretch of received bytes as hexadecimal items with its byte count.
#include <QDialog>

#include <string>

class CHexDisplayDlg : public QDialog
{
    Q_OBJECT
public:
    // text: one "xx " item per byte.
    explicit CHexDisplayDlg(const std::string &text, QWidget *owner = nullptr);

    const QString &Text() const { return m_text; }
    int ByteCount() const { return m_byteCount; }

    // Enter does not end the dialog; Escape and the close box do.
    void accept() override;

private:
    QString m_text;
    int m_byteCount;
};
