/*
 * Carries out the File menu's work on the send view's text, with the path and the modified flag
 * kept in that view rather than here. OnCommand leads to a handler, which asks about unsaved
 * changes through SaveModified where the text would be replaced. Bytes then pass between disk and
 * pane through Serialize by way of an in-memory CArchive. After a successful read or write,
 * SetPathName ties the text to its file, refreshes the window title and moves the file to the
 * front of the recent list. The order matters: the path changes only after the transfer has
 * succeeded, so a failure leaves the document on its previous file.
 */
#include "shell/lumotdoc.h"

#include "views/messagebox.h"
#include "platform/profile.h"
#include "shell/mainframe.h"
#include "shell/strings.h"
#include "views/appprinter.h"
#include "views/txview.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPageSetupDialog>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

// Set by the constructor and cleared by the destructor; Instance() gives null outside that span.
CLumotDoc *g_doc = nullptr;
// While this is empty, ChoosePath shows the file dialog.
CLumotDoc::PathChooser g_chooser;

// Set when the program starts; the start-up's own new-document call leaves the panes alone.
bool g_firstCall = true;

constexpr const char *kRecentSection = "Recent File List";

QString Filter()
{
    return QCoreApplication::translate("CLumotDoc", "Lumox ﾌｧｲﾙ (*.txt);;すべてのﾌｧｲﾙ (*)");
}

// Keys count from 1 while the list counts from 0: index 0 is stored under "File1", index 3 under
// "File4".
QString RecentKey(int index)
{
    return QStringLiteral("File%1").arg(index + 1);
}

} // namespace

CLumotDoc::CLumotDoc(CMainFrame &frame) : QObject(&frame), m_frame(frame)
{
    g_doc = this;
    setObjectName(QStringLiteral("document"));
    m_frame.SetDocument(this);
    m_frame.Router().SetOtherViewsRoute(
        [this](QWidget *activeView, int id, CCmdUI *ui) { return RouteCmdToOtherViews(activeView, id, ui); });

    // The frame's place holder is the first entry; the others follow it in the menu.
    m_recentActions[0] = m_frame.Action(ID_FILE_MRU_FILE1);
    QMenu *menu = m_frame.FileMenu();
    if (m_recentActions[0] && menu) {
        const QList<QAction *> actions = menu->actions();
        const qsizetype at = actions.indexOf(m_recentActions[0]);
        // Stays null when the place holder is the menu's last entry, and insertAction with null
        // appends. Since each new entry goes in front of this same action, they end up in rising
        // order behind the place holder.
        QAction *before = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
        for (int i = 1; i < kMaxRecentFiles; ++i) {
            const int id = ID_FILE_MRU_FILE1 + i;
            auto *action = new QAction(&m_frame);
            action->setObjectName(QString::number(id));
            action->setStatusTip(CommandPrompt(id));
            // Goes through the frame's dispatch, so a click takes the same route as any other
            // command and comes back to OnCommand with this id.
            connect(action, &QAction::triggered, this, [this, id] { m_frame.Dispatch(id); });
            menu->insertAction(before, action);
            m_recentActions[i] = action;
        }
    }
    ReadRecentFileList();
    UpdateRecentMenu();
    // The path belongs to the text in the pane, so a swap of texts can change the title without
    // any file command.
    connect(m_frame.TxView(), &CSendEdit::textSwapped, this, [this] { m_frame.SetDocumentTitle(GetTitle()); });
    // A fresh document holds no changes.
    SetModifiedFlag(false);
}

// A child of the frame: it goes when the frame goes, and never touches it on the way.
CLumotDoc::~CLumotDoc()
{
    if (g_doc == this)
        g_doc = nullptr;
}

CLumotDoc *CLumotDoc::Instance() { return g_doc; }

CLumotDoc::PathChooser CLumotDoc::SetPathChooser(PathChooser chooser)
{
    PathChooser previous = std::move(g_chooser);
    g_chooser = std::move(chooser);
    return previous;
}

QString CLumotDoc::GetPathName() const { return m_frame.TxView()->FileName(); }

// The path is made absolute before it is stored, so a later change of the current directory cannot
// make it mean another file. An empty path stays empty and never enters the recent list.
void CLumotDoc::SetPathName(const QString &path, bool addToMru)
{
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    m_frame.TxView()->SetFileName(absolute);
    m_frame.SetDocumentTitle(GetTitle());
    if (addToMru && !absolute.isEmpty())
        AddToRecentFileList(absolute);
}

QString CLumotDoc::GetTitle() const
{
    const QString path = GetPathName();
    return path.isEmpty() ? tr("無題") : QFileInfo(path).fileName();
}

bool CLumotDoc::IsModified() const { return m_frame.TxView()->IsModified(); }

void CLumotDoc::SetModifiedFlag(bool modified) { m_frame.TxView()->SetModified(modified); }

void CLumotDoc::Serialize(CArchive &ar)
{
    CTxView *tx = m_frame.TxView();
    m_frame.SetActiveView(tx);
    if (m_frame.ActiveView() != tx)
        return;
    // On loading, a false result from SetSendText is remembered as a cancel; OnOpenDocument reads
    // the flag, as Serialize itself returns nothing.
    if (ar.IsStoring())
        ar.Bytes() = tx->GetSendText();
    else
        m_bLoadCancelled = !tx->SetSendText(ar.Bytes());
}

bool CLumotDoc::OnNewDocument()
{
    m_frame.TxView()->SetFileName(QString());
    SetModifiedFlag(false);
    m_frame.SetDocumentTitle(GetTitle());
    if (g_firstCall) {
        g_firstCall = false;
        return true;
    }
    m_frame.ClearBothWindows();
    return true;
}

// Leaves path, title and recent list to the caller, which must call SetPathName after a true
// result.
bool CLumotDoc::OnOpenDocument(const QString &path)
{
    // A file opened at start-up takes the place of the start-up's new document, so the
    // first File, New after it clears the panes.
    g_firstCall = false;

    QFile file(path);
    QByteArray data;
    bool ok = file.open(QIODevice::ReadOnly);
    if (ok) {
        data = file.readAll();
        // readAll gives back whatever it got, even after an error, so the error state is checked
        // as well. An empty file passes: no bytes, but no error either.
        ok = file.error() == QFileDevice::NoError;
    }
    if (!ok) {
        LxMessageBox(tr("%1 を開けません。\n%2").arg(path, file.errorString()),
                     MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    std::string bytes(data.constData(), size_t(data.size()));
    // Drops the first copy before the text goes to the pane, so a big file is not held twice
    // during loading.
    data.clear();
    // The archive keeps a reference to bytes, which must outlive it.
    CArchive ar(CArchive::load, bytes);
    m_bLoadCancelled = false;
    Serialize(ar);
    // Cancelled: the pane keeps its text, and the document its file.
    if (m_bLoadCancelled)
        return false;
    SetModifiedFlag(false);
    return true;
}

bool CLumotDoc::OnSaveDocument(const QString &path)
{
    std::string bytes;
    CArchive ar(CArchive::store, bytes);
    Serialize(ar);

    // Written beside the file and renamed over it, so a failed write leaves the old file.
    QSaveFile file(path);
    // Where no temporary file can be created in the directory, QSaveFile then writes straight into
    // the target. On that path the old content is not preserved if the write fails.
    file.setDirectWriteFallback(true);
    // The commit does the renaming and is reached only after every byte was accepted; a short
    // write stops the chain before it.
    const bool ok = file.open(QIODevice::WriteOnly)
                    && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size())
                    && file.commit();
    if (!ok) {
        // Taken before cancelWriting, so that the message tells of the failed step.
        const QString reason = file.errorString();
        file.cancelWriting();
        LxMessageBox(tr("%1 に保存できません。\n%2").arg(path, reason),
                     MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CLumotDoc::RouteCmdToOtherViews(QWidget *activeView, int id, CCmdUI *ui)
{
    CCmdRouter &router = m_frame.Router();
    for (int i = 0; i < router.ViewCount(); ++i) {
        QWidget *view = router.ViewAt(i);
        if (!view || view == activeView)
            continue;
        auto *target = dynamic_cast<CCmdTarget *>(view);
        // The first view that handles the command ends the search; views that are not command
        // targets are passed over.
        if (target && (ui ? target->OnUpdateCommand(*ui) : target->OnCommand(id)))
            return true;
    }
    return false;
}

// True means the caller may replace the text. Saving an untitled text asks for a name first, and
// cancelling that dialog also gives false, so the caller's action stops too.
bool CLumotDoc::SaveModified()
{
    if (!IsModified())
        return true;
    const QString name = GetPathName().isEmpty() ? GetTitle() : GetPathName();
    switch (LxMessageBox(tr("%1 への変更を保存しますか?").arg(name),
                         MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES:
        return DoFileSave();
    case IDNO:
        return true;
    default:
        return false;
    }
}

bool CLumotDoc::IsOpenFile(const QString &path) const
{
    if (GetPathName().isEmpty())
        return false;
    const QString open = QFileInfo(GetPathName()).canonicalFilePath();
    // canonicalFilePath resolves links and ".." but is empty for a file that does not exist.
    // Without the empty check, an open file deleted meanwhile would equal any other missing path.
    return !open.isEmpty() && QFileInfo(path).canonicalFilePath() == open;
}

bool CLumotDoc::OpenDocumentFile(const QString &path)
{
    // The file already open stays as it is, edits and all.
    if (IsOpenFile(path))
        return true;
    if (!SaveModified())
        return false;
    if (!OnOpenDocument(path))
        return false;
    SetPathName(path);
    return true;
}

bool CLumotDoc::DoFileSave()
{
    return DoSave(GetPathName());
}

bool CLumotDoc::DoSave(const QString &path)
{
    QString name = path;
    if (name.isEmpty()) {
        // Save As on a named document starts from its present path; an untitled one proposes its
        // title plus ".txt" in the current directory.
        const QString initial = GetPathName().isEmpty()
                                    ? QDir::current().filePath(GetTitle() + QStringLiteral(".txt"))
                                    : GetPathName();
        name = ChoosePath(true, initial);
        if (name.isEmpty())
            return false;
        // "notes" becomes "notes.txt", while "notes.log" stays as it is. This also covers names
        // from a replaced chooser, which bypass the dialog's default suffix.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".txt");
    }
    if (!OnSaveDocument(name))
        return false;
    SetPathName(name);
    return true;
}

QString CLumotDoc::ChoosePath(bool saving, const QString &initial)
{
    if (g_chooser)
        return g_chooser(saving, initial);
    QFileDialog dialog(&m_frame, saving ? tr("名前を付けて保存") : tr("開く"),
                       initial, Filter());
    if (saving) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (!initial.isEmpty())
            dialog.selectFile(QFileInfo(initial).fileName());
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void CLumotDoc::OnFileNew()
{
    if (SaveModified())
        OnNewDocument();
}

void CLumotDoc::OnFileOpen()
{
    // The save question comes once a file has been chosen: cancelling the dialog saves nothing.
    const QString path = ChoosePath(false, GetPathName().isEmpty() ? QDir::currentPath() : GetPathName());
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

void CLumotDoc::OnFilePrintSetup()
{
    QPageSetupDialog dialog(&AppPrinter(), &m_frame);
    dialog.exec();
}

void CLumotDoc::OnFileSendMail()
{
    // The saved file goes as it is; unsaved text goes as a copy, leaving the file alone.
    QString file = GetPathName();
    if (file.isEmpty() || IsModified()) {
        // Made once and kept as a member: the mail program may read the attachment long after this
        // method has returned, and QTemporaryDir removes its folder when destroyed.
        if (!m_pMailDir)
            m_pMailDir = std::make_unique<QTemporaryDir>();
        QString name = GetTitle();
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".txt");
        file = m_pMailDir->isValid() ? m_pMailDir->filePath(name) : QString();
        if (file.isEmpty()) {
            LxMessageBox(tr("一時ﾌｧｲﾙを作成できません。\n%1").arg(m_pMailDir->errorString()),
                         MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // OnSaveDocument clears the modified flag, but here only a copy was written. Putting the
        // flag back keeps the save question for the real file.
        const bool modified = IsModified();
        const bool saved = OnSaveDocument(file);
        SetModifiedFlag(modified);
        if (!saved)
            return;
    }
    // Watched, not detached: xdg-email finds out only on its own that no mail program
    // takes the message, and says so by its exit code alone.
    const QString program = QStringLiteral("xdg-email");
    auto *mailer = new QProcess(this);
    mailer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mailer->setStandardOutputFile(QProcess::nullDevice());
    // A process that never started emits no finished signal, so it is released here. Other errors
    // are left to the finished handler or do not end the process.
    connect(mailer, &QProcess::errorOccurred, this, [mailer, program](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        mailer->deleteLater();
        LxMessageBox(tr("電子ﾒｰﾙ ｿﾌﾄを起動できません。\n%1").arg(program), MB_OK | MB_ICONEXCLAMATION);
    });
    // Runs for a crash as well as a normal exit, and releases the process in both cases; a message
    // appears only for a normal exit with a nonzero code.
    connect(mailer, &QProcess::finished, this, [mailer, program](int code, QProcess::ExitStatus status) {
        mailer->deleteLater();
        if (status != QProcess::NormalExit || code == 0)
            return;
        // 3: no program for the job; anything else: the program failed.
        LxMessageBox(code == 3 ? tr("電子ﾒｰﾙを送信できません。ﾒｰﾙ ｿﾌﾄが見つかりません。\n(%1)").arg(program)
                               : tr("電子ﾒｰﾙを送信できません。\n%1 の終了ｺｰﾄﾞ: %2").arg(program).arg(code),
                     MB_OK | MB_ICONEXCLAMATION);
    });
    mailer->start(program, {QStringLiteral("--attach"), file});
}

// Takes the steps of OpenDocumentFile one by one, so that a refused save question returns early
// and leaves the list alone.
void CLumotDoc::OnOpenRecentFile(int index)
{
    if (index >= int(m_recentFiles.size()))
        return;
    // A copy, not a reference: SetPathName reorders m_recentFiles while the path is still in use.
    const QString path = m_recentFiles[index];
    if (IsOpenFile(path))
        return;
    if (!SaveModified())
        return;
    if (OnOpenDocument(path)) {
        SetPathName(path);
        return;
    }
    // A file that cannot be opened any more leaves the list.
    m_recentFiles.removeAll(path);
    WriteRecentFileList();
    UpdateRecentMenu();
}

void CLumotDoc::AddToRecentFileList(const QString &path)
{
    // Removing before prepending moves a known file instead of listing it twice. With A, B, C, D,
    // opening C gives C, A, B, D; opening E gives E, A, B, C.
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    while (m_recentFiles.size() > kMaxRecentFiles)
        m_recentFiles.removeLast();
    WriteRecentFileList();
    UpdateRecentMenu();
}

void CLumotDoc::ReadRecentFileList()
{
    m_recentFiles.clear();
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        const std::string value = GetProfileString(kRecentSection, RecentKey(i).toLatin1().constData(), "");
        const QString path = QFile::decodeName(QByteArray(value.data(), qsizetype(value.size())));
        // Empty and repeated values are skipped, so the list has no gaps: with only File1 and
        // File3 filled, it holds two entries at 0 and 1.
        if (!path.isEmpty() && !m_recentFiles.contains(path))
            m_recentFiles << path;
    }
}

void CLumotDoc::WriteRecentFileList() const
{
    // Paths are kept as the file system spells them; empty keys mark unused entries.
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        // All the keys are written, also those past the end of the list; otherwise a removed path
        // would come back at the next reading.
        const QByteArray value = i < m_recentFiles.size() ? QFile::encodeName(m_recentFiles[i]) : QByteArray();
        WriteProfileString(kRecentSection, RecentKey(i).toLatin1().constData(), value.toStdString());
    }
}

void CLumotDoc::UpdateRecentMenu()
{
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        QAction *action = m_recentActions[i];
        if (!action)
            continue;
        if (i < m_recentFiles.size()) {
            QString name = m_recentFiles[i];
            // A single & in a menu text marks the shortcut key and is not shown; doubled, it
            // appears as itself. The first entry /tmp/a&b.txt gets the text "&1 /tmp/a&&b.txt",
            // with 1 as its key.
            name.replace(QLatin1Char('&'), QStringLiteral("&&"));
            // The name is filled in last, so a "%1" inside a file name is not taken for a place to
            // fill.
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
            action->setVisible(true);
            action->setEnabled(true);
        } else {
            // The empty list shows the grayed place holder alone.
            action->setText(tr("最近使ったﾌｧｲﾙ"));
            action->setVisible(i == 0);
            action->setEnabled(false);
        }
    }
}

// True means the command was taken, not that it succeeded: a cancelled or failed save still
// returns true and ends the routing.
bool CLumotDoc::OnCommand(int id)
{
    switch (id) {
    case ID_FILE_NEW:
        OnFileNew();
        return true;
    case ID_FILE_OPEN:
        OnFileOpen();
        return true;
    case ID_FILE_SAVE:
        DoFileSave();
        return true;
    case ID_FILE_SAVE_AS:
        // The empty path makes DoSave ask for a name even when the document already has one.
        DoSave(QString());
        return true;
    case ID_FILE_PRINT_SETUP:
        OnFilePrintSetup();
        return true;
    case ID_FILE_SEND_MAIL:
        OnFileSendMail();
        return true;
    default:
        // The recent-file ids are consecutive, so the distance from the first one is the list
        // index.
        if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + kMaxRecentFiles) {
            OnOpenRecentFile(id - ID_FILE_MRU_FILE1);
            return true;
        }
        return false;
    }
}

bool CLumotDoc::OnUpdateCommand(CCmdUI &ui)
{
    switch (ui.m_nID) {
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_FILE_PRINT_SETUP:
    case ID_FILE_SEND_MAIL:
        ui.Enable(true);
        return true;
    default:
        if (ui.m_nID >= ID_FILE_MRU_FILE1 && ui.m_nID < ID_FILE_MRU_FILE1 + kMaxRecentFiles) {
            // An entry is enabled only with a file behind it: with two files, indexes 0 and 1 are
            // on, 2 and 3 off.
            ui.Enable(ui.m_nID - ID_FILE_MRU_FILE1 < int(m_recentFiles.size()));
            return true;
        }
        return false;
    }
}
