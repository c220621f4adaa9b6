#pragma once
// The frame panel: a dock beside the panes with a button per saved frame. A click, or the
// frame's key from anywhere in the window, sends the frame to the current entry. Frames
// and their counters live in one file (Frames.json), read at start-up and written only
// when something changes; a file that could not be read is never written over.
#include "sockets/savedframes.h"

#include <QDockWidget>
#include <QKeySequence>
#include <QList>
#include <QPointer>

#include <functional>
#include <vector>

class CCommSocket;
class QAction;
class QLabel;
class QPushButton;
class CCurrentEntry;
class QTimer;
class QTreeWidget;

class CFramePanel : public QDockWidget
{
    Q_OBJECT
public:
    // window: where the frames' keys work and whose actions' keys are taken; current:
    // the entry a frame goes to.
    CFramePanel(QWidget *window, const CCurrentEntry &current);
    ~CFramePanel() override;

    // Reads the frames; the message (after the window is up) and the panel's note say so
    // when the file is not valid.
    void Load(const QString &path);
    const QString &FilePath() const { return m_strPath; }
    bool FileKept() const { return m_bFileKept; }

    const std::vector<CSavedFrame> &Frames() const { return m_frames; }
    // Replaces the frames and writes the file.
    void SetFrames(std::vector<CSavedFrame> frames);
    // Frames that come from elsewhere (a workspace): shown from now on, and their edits
    // and counters go to save, never to the frames file.
    using FramesSink = std::function<bool(const std::vector<CSavedFrame> &, QString *)>;
    void UseFrames(std::vector<CSavedFrame> frames, FramesSink save);
    // Sends frame index to the current entry: once, or its repeat run. A running repeat
    // of the same frame is stopped instead.
    void SendFrame(int index);
    bool IsRepeating() const;
    void StopRepeat();

    // Adds the frames of a frames file after the ones there; false after a message.
    bool ImportFrom(const QString &path);
    bool ExportTo(const QString &path);
    // Writes the counters now when they changed since the last write.
    void Flush();
    // Keys the window's commands use, which no frame may take.
    QList<QKeySequence> WindowKeys() const;

    void AddFrame();
    void EditFrame(int index);
    void DeleteFrame(int index);
    void MoveFrame(int index, int step);
    int CurrentIndex() const;

signals:
    // What a send did, for the status bar.
    void statusMessage(const QString &text);

private:
    void Rebuild();
    // The button of the frame repeating shows pressed.
    void UpdateChecks();
    void Save();
    bool SendOnce(CCommSocket *entry, int index);
    void RepeatStep();
    void ShowKeptNote();

    QWidget *m_pWindow = nullptr;
    const CCurrentEntry &m_current;
    std::vector<CSavedFrame> m_frames;
    QString m_strPath;
    bool m_bFileKept = false;
    bool m_bDirty = false;
    FramesSink m_sink;
    QLabel *m_pNote = nullptr;
    QTreeWidget *m_pList = nullptr;
    std::vector<QAction *> m_keys;
    QTimer *m_pSaveTimer = nullptr;
    // The repeat run under way.
    QTimer *m_pRepeat = nullptr;
    CCommSocket *m_pRepeatEntry = nullptr;
    int m_nRepeatFrame = -1;
    int64_t m_nRepeatLeft = 0;
    QMetaObject::Connection m_repeatGone;
};
