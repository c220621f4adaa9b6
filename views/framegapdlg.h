#pragma once
// The frame gap: stream reads that follow the one before within this many milliseconds
// are one frame (one record shown with time stamps on, the record a whole-record reply
// rule compares with); 0 makes every read a frame.
#include <QDialog>

class QSpinBox;

class CFrameGapDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxGapMs = 3600000;

    CFrameGapDlg(int gapMs, QWidget *owner);

    int GapMs() const;

private:
    QSpinBox *m_pGap = nullptr;
};
