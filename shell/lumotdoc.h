#pragma once
// The program's one document. It holds no data of its own: its content is the send view's
// text, which the file commands move to and from plain text files byte for byte (CP932,
// line breaks as the pane holds them, nothing added). It keeps the recent-file list and
// offers commands to the views other than the active one.
#include "views/cmdtarget.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class CMainFrame;
class QAction;
class QTemporaryDir;
class QWidget;

// What Serialize moves: the whole file, one way or the other.
class CArchive
{
public:
    enum Mode { load, store };
    CArchive(Mode mode, std::string &bytes) : m_mode(mode), m_bytes(bytes) {}
    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }
    std::string &Bytes() { return m_bytes; }

private:
    Mode m_mode;
    std::string &m_bytes;
};

class CLumotDoc : public QObject, public CCmdTarget
{
    Q_OBJECT
public:
    // A child of the frame, living as long as it. Joins the frame's routing and the File
    // menu; reads the recent-file list.
    explicit CLumotDoc(CMainFrame &frame);
    ~CLumotDoc() override;

    static CLumotDoc *Instance();

    // Chooses a file for opening (saving false) or saving; an empty result cancels. The
    // default is the file dialog; tests put their own choice here.
    using PathChooser = std::function<QString(bool saving, const QString &initial)>;
    static PathChooser SetPathChooser(PathChooser chooser);

    // Absolute path of the file the send pane's present text belongs to; empty for none.
    // Each entry's text keeps its own, and the title follows the text in the pane.
    QString GetPathName() const;
    // Sets the path and the window title; addToMru puts the file first in the list.
    void SetPathName(const QString &path, bool addToMru = true);
    // The file name without directory, "無題" for a new document.
    QString GetTitle() const;
    // The send view's modified flag is the document's.
    bool IsModified() const;
    void SetModifiedFlag(bool modified = true);

    // Store: the send view's text into the archive; load: the archive's bytes become it.
    virtual void Serialize(CArchive &ar);
    // File, New (and once at start-up, when it leaves the panes as they are): path and
    // modified flag reset, both panes and the current socket's text and history emptied.
    virtual bool OnNewDocument();
    // Reads the file into the send view; false after a message naming the file and the
    // reason, with the pane's text kept.
    virtual bool OnOpenDocument(const QString &path);
    // Writes the send view's text; false after a message naming the file and the reason.
    virtual bool OnSaveDocument(const QString &path);
    // Offers a command (ui null) or an update query to every view but the active one, in
    // view order; true once one handles it.
    virtual bool RouteCmdToOtherViews(QWidget *activeView, int id, CCmdUI *ui);

    // The save question for a modified text: Yes saves, No goes on; false for Cancel or
    // a failed save.
    bool SaveModified();
    // Open as the open command does after its dialog: save question, read, recent list.
    // The file already open (by any name) is left as it is.
    bool OpenDocumentFile(const QString &path);
    bool IsOpenFile(const QString &path) const;
    bool DoFileSave();
    // Saves to path; an empty path asks for a name first (".txt" added to a name without
    // an extension), as Save As does.
    bool DoSave(const QString &path);

    const QStringList &RecentFiles() const { return m_recentFiles; }

    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCmdUI &ui) override;

    static constexpr int kMaxRecentFiles = 4;

private:
    QString ChoosePath(bool saving, const QString &initial);
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnFileSendMail();
    void OnOpenRecentFile(int index);
    void AddToRecentFileList(const QString &path);
    void ReadRecentFileList();
    void WriteRecentFileList() const;
    void UpdateRecentMenu();

    CMainFrame &m_frame;
    // Set by Serialize when the user cancelled a big text's loading.
    bool m_bLoadCancelled = false;
    QStringList m_recentFiles;
    QAction *m_recentActions[kMaxRecentFiles] = {};
    std::unique_ptr<QTemporaryDir> m_pMailDir;
};
