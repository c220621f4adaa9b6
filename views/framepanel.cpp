#include "views/framepanel.h"

#include "platform/asyncsocket.h"
#include "sockets/repeatsend.h"
#include "sockets/sockettable.h"
#include "views/currententry.h"
#include "views/messagebox.h"
#include "views/savedframedlg.h"

#include <QAction>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Counters go to the file this long after the last send, not on every send.
constexpr int kSaveDelayMs = 2000;

} // namespace

CFramePanel::CFramePanel(QWidget *window, const CCurrentEntry &current)
    : QDockWidget(window), m_pWindow(window), m_current(current)
{
    setObjectName(u"framePanel"_s);
    setWindowTitle(tr("ﾌﾚｰﾑ送信ﾊﾟﾈﾙ"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    auto *body = new QWidget(this);
    body->setObjectName(u"framePanelBody"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(4, 4, 4, 4);
    m_pNote = new QLabel(body);
    m_pNote->setObjectName(u"frameFileNote"_s);
    m_pNote->setWordWrap(true);
    m_pNote->hide();
    column->addWidget(m_pNote);
    m_pList = new QTreeWidget(body);
    m_pList->setObjectName(u"frameList"_s);
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({tr("ﾌﾚｰﾑ"), tr("ｷｰ")});
    m_pList->setRootIsDecorated(false);
    m_pList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_pList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_pList->header()->setStretchLastSection(false);
    column->addWidget(m_pList, 1);

    auto *grid = new QGridLayout;
    int at = 0;
    auto button = [&](const char *name, const QString &text, auto &&slot) {
        auto *b = new QPushButton(text, body);
        b->setObjectName(QLatin1StringView(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        grid->addWidget(b, at / 3, at % 3);
        ++at;
    };
    button("frameAdd", tr("追加..."), [this] { AddFrame(); });
    button("frameEdit", tr("編集..."), [this] { EditFrame(CurrentIndex()); });
    button("frameDelete", tr("削除"), [this] { DeleteFrame(CurrentIndex()); });
    button("frameUp", tr("上へ"), [this] { MoveFrame(CurrentIndex(), -1); });
    button("frameDown", tr("下へ"), [this] { MoveFrame(CurrentIndex(), 1); });
    button("frameStop", tr("停止"), [this] { StopRepeat(); });
    button("frameImport", tr("読込..."), [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("ﾌﾚｰﾑの読込"), QString(), tr("ﾌﾚｰﾑ (*.json)"));
        if (!path.isEmpty())
            ImportFrom(path);
    });
    button("frameExport", tr("書出..."), [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("ﾌﾚｰﾑの書出"), QString(), tr("ﾌﾚｰﾑ (*.json)"));
        if (!path.isEmpty())
            ExportTo(path);
    });
    column->addLayout(grid);
    setWidget(body);

    m_pSaveTimer = new QTimer(this);
    m_pSaveTimer->setSingleShot(true);
    m_pSaveTimer->setInterval(kSaveDelayMs);
    connect(m_pSaveTimer, &QTimer::timeout, this, &CFramePanel::Flush);
    m_pRepeat = new QTimer(this);
    m_pRepeat->setTimerType(Qt::PreciseTimer);
    connect(m_pRepeat, &QTimer::timeout, this, &CFramePanel::RepeatStep);
    Rebuild();
}

CFramePanel::~CFramePanel()
{
    StopRepeat();
    Flush();
}

void CFramePanel::Load(const QString &path)
{
    m_strPath = path;
    QString error;
    std::vector<CSavedFrame> frames;
    if (!ReadSavedFramesFile(path, frames, &error)) {
        m_bFileKept = true;
        ShowKeptNote();
        QTimer::singleShot(0, this, [error] { LxMessageBox(error); });
    }
    m_frames = std::move(frames);
    Rebuild();
}

void CFramePanel::ShowKeptNote()
{
    m_pNote->setText(tr("ﾌﾚｰﾑのﾌｧｲﾙは読めなかったため書き換えません。変更はこの実行の間だけ使われます"));
    m_pNote->setToolTip(m_strPath);
    m_pNote->show();
}

void CFramePanel::SetFrames(std::vector<CSavedFrame> frames)
{
    StopRepeat();
    m_frames = std::move(frames);
    Rebuild();
    Save();
}

void CFramePanel::UseFrames(std::vector<CSavedFrame> frames, FramesSink save)
{
    // What this run changed of the frames so far goes where it belongs first.
    Flush();
    StopRepeat();
    m_sink = std::move(save);
    // The frames shown no longer come from the file the note is about.
    m_pNote->hide();
    m_frames = std::move(frames);
    Rebuild();
}

void CFramePanel::Save()
{
    m_bDirty = true;
    m_pSaveTimer->stop();
    Flush();
}

void CFramePanel::Flush()
{
    if (!m_bDirty || (!m_sink && (m_strPath.isEmpty() || m_bFileKept)))
        return;
    m_bDirty = false;
    m_pSaveTimer->stop();
    QString error;
    if (!(m_sink ? m_sink(m_frames, &error) : WriteSavedFramesFile(m_strPath, m_frames, &error)))
        LxMessageBox(error);
}

QList<QKeySequence> CFramePanel::WindowKeys() const
{
    QList<QKeySequence> keys;
    if (!m_pWindow)
        return keys;
    for (const QAction *action : m_pWindow->findChildren<QAction *>()) {
        if (std::find(m_keys.begin(), m_keys.end(), action) != m_keys.end())
            continue;
        keys << action->shortcuts();
    }
    return keys;
}

int CFramePanel::CurrentIndex() const
{
    const QTreeWidgetItem *item = m_pList->currentItem();
    return item ? m_pList->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) : -1;
}

void CFramePanel::Rebuild()
{
    const int current = CurrentIndex();
    for (QAction *action : m_keys)
        delete action;
    m_keys.clear();
    m_pList->clear();
    for (int i = 0; i < int(m_frames.size()); ++i) {
        const CSavedFrame &f = m_frames[size_t(i)];
        const QKeySequence key(f.key, QKeySequence::PortableText);
        auto *item = new QTreeWidgetItem(m_pList);
        item->setText(1, key.toString(QKeySequence::NativeText));
        auto *send = new QPushButton(f.name, m_pList);
        send->setObjectName(u"frameSend%1"_s.arg(i));
        send->setAutoDefault(false);
        send->setCheckable(true);
        send->setChecked(i == m_nRepeatFrame);
        send->setToolTip(f.text);
        connect(send, &QPushButton::clicked, this, [this, i] {
            m_pList->setCurrentItem(m_pList->topLevelItem(i));
            SendFrame(i);
        });
        m_pList->setItemWidget(item, 0, send);
        if (f.key.isEmpty() || !m_pWindow)
            continue;
        auto *action = new QAction(m_pWindow);
        action->setObjectName(u"frameKey%1"_s.arg(i));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, i] { SendFrame(i); });
        m_pWindow->addAction(action);
        m_keys.push_back(action);
    }
    if (current >= 0 && current < int(m_frames.size()))
        m_pList->setCurrentItem(m_pList->topLevelItem(current));
}

void CFramePanel::UpdateChecks()
{
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        if (auto *send = qobject_cast<QPushButton *>(m_pList->itemWidget(m_pList->topLevelItem(i), 0)))
            send->setChecked(i == m_nRepeatFrame);
}

bool CFramePanel::SendOnce(CCommSocket *entry, int index)
{
    CSavedFrame &f = m_frames[size_t(index)];
    std::string bytes;
    QString error;
    if (!ComposeSavedFrame(f, f.counter, bytes, &error)) {
        LxMessageBox(error);
        return false;
    }
    const int sent = entry->SendData(bytes.data(), int(bytes.size()));
    if (sent == SOCKET_ERROR) {
        emit statusMessage(tr("送信エラー"));
        return false;
    }
    ++f.counter;
    m_bDirty = true;
    if (!m_pSaveTimer->isActive())
        m_pSaveTimer->start();
    if (entry->PendingSendBytes() == 0)
        emit statusMessage(tr("%1   %2 Byte  送信しました ").arg(f.name).arg(bytes.size()));
    return true;
}

void CFramePanel::SendFrame(int index)
{
    if (index < 0 || index >= int(m_frames.size()))
        return;
    if (index == m_nRepeatFrame) {
        StopRepeat();
        return;
    }
    CCommSocket *entry = m_current.Get();
    if (!entry) {
        LxMessageBox(tr("送信不可　有効なソケットではありません　！！　"));
        UpdateChecks();
        return;
    }
    StopRepeat();
    const CSavedFrame &f = m_frames[size_t(index)];
    if (!SendOnce(entry, index) || f.repeatCount == 1) {
        UpdateChecks();
        return;
    }
    m_pRepeatEntry = entry;
    m_nRepeatFrame = index;
    m_nRepeatLeft = f.repeatCount == CRepeatSender::kUntilStopped ? -1 : f.repeatCount - 1;
    if (CSocketTable *table = entry->Table())
        m_repeatGone = connect(table, &CSocketTable::Removed, this, [this](CCommSocket *gone) {
            if (gone == m_pRepeatEntry)
                StopRepeat();
        });
    m_pRepeat->start(f.repeatIntervalMs);
    UpdateChecks();
}

void CFramePanel::RepeatStep()
{
    if (m_nRepeatFrame < 0 || !m_pRepeatEntry || !SendOnce(m_pRepeatEntry, m_nRepeatFrame)) {
        StopRepeat();
        return;
    }
    if (m_nRepeatLeft > 0 && --m_nRepeatLeft == 0)
        StopRepeat();
}

bool CFramePanel::IsRepeating() const { return m_nRepeatFrame >= 0; }

void CFramePanel::StopRepeat()
{
    if (m_nRepeatFrame < 0)
        return;
    m_pRepeat->stop();
    disconnect(m_repeatGone);
    m_pRepeatEntry = nullptr;
    m_nRepeatFrame = -1;
    m_nRepeatLeft = 0;
    UpdateChecks();
}

void CFramePanel::AddFrame()
{
    CSavedFrame f;
    f.name = tr("ﾌﾚｰﾑ%1").arg(m_frames.size() + 1);
    QList<QKeySequence> taken = WindowKeys();
    for (const CSavedFrame &other : m_frames)
        if (!other.key.isEmpty())
            taken << QKeySequence(other.key, QKeySequence::PortableText);
    CSavedFrameDlg dialog(f, taken, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    StopRepeat();
    m_frames.push_back(dialog.Frame());
    Rebuild();
    m_pList->setCurrentItem(m_pList->topLevelItem(int(m_frames.size()) - 1));
    Save();
}

void CFramePanel::EditFrame(int index)
{
    if (index < 0 || index >= int(m_frames.size()))
        return;
    QList<QKeySequence> taken = WindowKeys();
    for (int i = 0; i < int(m_frames.size()); ++i)
        if (i != index && !m_frames[size_t(i)].key.isEmpty())
            taken << QKeySequence(m_frames[size_t(i)].key, QKeySequence::PortableText);
    CSavedFrameDlg dialog(m_frames[size_t(index)], taken, this);
    if (dialog.exec() != QDialog::Accepted || index >= int(m_frames.size()))
        return;
    StopRepeat();
    m_frames[size_t(index)] = dialog.Frame();
    Rebuild();
    Save();
}

void CFramePanel::DeleteFrame(int index)
{
    if (index < 0 || index >= int(m_frames.size()))
        return;
    StopRepeat();
    m_frames.erase(m_frames.begin() + index);
    Rebuild();
    Save();
}

void CFramePanel::MoveFrame(int index, int step)
{
    const int to = index + step;
    if (index < 0 || index >= int(m_frames.size()) || to < 0 || to >= int(m_frames.size()))
        return;
    StopRepeat();
    std::swap(m_frames[size_t(index)], m_frames[size_t(to)]);
    Rebuild();
    m_pList->setCurrentItem(m_pList->topLevelItem(to));
    Save();
}

bool CFramePanel::ImportFrom(const QString &path)
{
    std::vector<CSavedFrame> read;
    QString error;
    if (!ReadSavedFramesFile(path, read, &error)) {
        LxMessageBox(error);
        return false;
    }
    // Imported keys the window or a frame here already uses are dropped, not doubled.
    QList<QKeySequence> taken = WindowKeys();
    for (const CSavedFrame &f : m_frames)
        if (!f.key.isEmpty())
            taken << QKeySequence(f.key, QKeySequence::PortableText);
    for (CSavedFrame &f : read) {
        const QKeySequence key(f.key, QKeySequence::PortableText);
        if (!f.key.isEmpty() && (taken.contains(key) || !CSavedFrameDlg::FrameKeys().contains(f.key)))
            f.key.clear();
        if (!f.key.isEmpty())
            taken << key;
    }
    StopRepeat();
    m_frames.insert(m_frames.end(), read.begin(), read.end());
    Rebuild();
    Save();
    return true;
}

bool CFramePanel::ExportTo(const QString &path)
{
    QString error;
    if (!WriteSavedFramesFile(path, m_frames, &error)) {
        LxMessageBox(error);
        return false;
    }
    return true;
}
