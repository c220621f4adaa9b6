#pragma once
// Shows a stretch of received bytes as hexadecimal items with its byte count. The items
// are read from the history by stretches, so a selection of any size opens at once.
#include <QDialog>

#include <cstdint>

class CByteTextView;
class CTextSource;

class CHexDisplayDlg : public QDialog
{
    Q_OBJECT
public:
    // text: one "xx " item per byte; it must outlive the dialog.
    explicit CHexDisplayDlg(const CTextSource &text, QWidget *owner = nullptr);

    // The whole hex text (for a short stretch; a long one is read by the view).
    QString Text() const;
    int64_t ByteCount() const { return m_byteCount; }
    CByteTextView *HexView() const { return m_pHex; }

    // Enter does not end the dialog; Escape and the close box do.
    void accept() override;

private:
    const CTextSource &m_text;
    int64_t m_byteCount;
    CByteTextView *m_pHex = nullptr;
};
