#pragma once
// Makes or edits one saved frame: its name, text (escape text or hex, either shown as
// the other), framing, key and repeat. A key the window or another frame already uses is
// refused.
#include "sockets/savedframes.h"

#include <QDialog>
#include <QKeySequence>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class CSavedFrameDlg : public QDialog
{
    Q_OBJECT
public:
    // taken: keys already in use, which the frame may not have.
    CSavedFrameDlg(const CSavedFrame &frame, const QList<QKeySequence> &taken, QWidget *owner);
    ~CSavedFrameDlg() override;

    // What the dialog holds now (after OK: the edited frame).
    CSavedFrame Frame() const;
    // The keys a frame may have, as stored ("Ctrl+1", "Ctrl+F12").
    static QStringList FrameKeys();

    void accept() override;

private:
    void OnHexToggled(bool hex);
    void UpdatePreview();

    CSavedFrame m_frame;
    QList<QKeySequence> m_taken;
    QLineEdit *m_pName = nullptr;
    QCheckBox *m_pHex = nullptr;
    QLineEdit *m_pText = nullptr;
    QLabel *m_pPreview = nullptr;
    QCheckBox *m_pCrLf = nullptr;
    QComboBox *m_pChecksum = nullptr;
    QComboBox *m_pOrder = nullptr;
    QComboBox *m_pKey = nullptr;
    QSpinBox *m_pCount = nullptr;
    QCheckBox *m_pForever = nullptr;
    QSpinBox *m_pInterval = nullptr;
};
