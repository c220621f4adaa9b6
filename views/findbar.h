#pragma once
// The find bar under the receive pane: a byte pattern (typed text in the send escape
// syntax, or hex with "??"), searched in the raw bytes of the whole history from the
// caret. A long search runs in steps behind a progress bar, so the window keeps
// receiving and painting, and can be cancelled.
#include "codecs/bytepattern.h"

#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class CRecvFind;
class CRecvStore;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

// What the find bar needs of the pane it searches.
class CFindTarget
{
public:
    virtual ~CFindTarget() = default;
    // The bytes shown now; null when nothing is shown.
    virtual std::shared_ptr<const CRecvStore> FindStore() const = 0;
    // The bytes shown are the store's conversation (both directions), not its received
    // bytes: offsets below are then those of the conversation's bytes.
    virtual bool FindInConversation() const { return false; }
    // The selection (or the caret, when empty) as raw byte offsets.
    virtual void FindSelection(int64_t &rawStart, int64_t &rawEnd) const = 0;
    // Selects raw bytes [rawStart, rawEnd) in the display mode and scrolls them into view.
    virtual void ShowFound(int64_t rawStart, int64_t rawEnd) = 0;
    // Typed text is encoded as UTF-8 rather than CP932.
    virtual bool FindTextIsUtf8() const = 0;
    virtual void FindStatus(const QString &text) = 0;
};

class CFindBar : public QWidget
{
    Q_OBJECT
public:
    CFindBar(CFindTarget *target, QWidget *parent = nullptr);
    ~CFindBar() override;

    // Shows the bar with the pattern selected for typing over.
    void Open();
    // Hides the bar, the keyboard going back to the pane.
    void Close();
    void FindNext() { Start(true); }
    void FindPrevious() { Start(false); }
    bool IsSearching() const { return m_find != nullptr; }
    QString Pattern() const;
    void Cancel();
    // The search in progress is held here before its progress bar shows.
    static constexpr int kQuietMs = 300;

signals:
    void VisibilityChanged(bool visible);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void Start(bool forward);
    bool MakePattern(CBytePattern &out);
    void RunSteps();
    void Finish();
    void SetNote(const QString &text);

    CFindTarget *m_target;
    QLineEdit *m_pattern;
    QCheckBox *m_hex;
    QCheckBox *m_case;
    QPushButton *m_next;
    QPushButton *m_previous;
    QProgressBar *m_progress;
    QToolButton *m_cancel;
    QLabel *m_note;
    QTimer *m_step;
    std::unique_ptr<CRecvFind> m_find;
    int64_t m_nStepBytes = 0; // bytes searched between two looks at the clock
    std::shared_ptr<const CRecvStore> m_store;
    QElapsedTimer m_started;
};
