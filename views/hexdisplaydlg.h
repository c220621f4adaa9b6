#pragma once
// Shows a stretch of received bytes as hexadecimal items with its byte count. The items
// are read from the history by stretches, so a selection of any size opens at once.
#include <QDialog>

#include "codecs/checksum.h"

#include <cstdint>
#include <memory>

class CRecvTextView;
class CTextSource;
class QLabel;
class QTimer;

class CHexDisplayDlg : public QDialog
{
    Q_OBJECT
public:
    // text: one "xx " item per byte; it must outlive the dialog.
    explicit CHexDisplayDlg(const CTextSource &text, QWidget *owner = nullptr);

    // The whole hex text (for a short stretch; a long one is read by the view).
    QString Text() const;
    int64_t ByteCount() const { return m_byteCount; }
    CRecvTextView *HexView() const { return m_pHex; }
    // The Sum8, CRC-16/MODBUS and CRC-32 of the bytes are summed in steps from the event
    // loop, so a long selection opens at once; true once they are shown.
    bool ChecksumsDone() const { return m_nSummed >= m_byteCount; }

    // Enter does not end the dialog; Escape and the close box do.
    void accept() override;

private:
    void SumStep();
    void ShowChecksums();

    const CTextSource &m_text;
    int64_t m_byteCount;
    CRecvTextView *m_pHex = nullptr;
    static constexpr ChecksumKind kShown[3] = {ChecksumKind::Sum8, ChecksumKind::Crc16Modbus, ChecksumKind::Crc32};
    std::unique_ptr<CChecksumState> m_sums[3];
    QLabel *m_pSumLabels[3] = {};
    int64_t m_nSummed = 0;
    QTimer *m_pSumTimer = nullptr;
};
