/*
 * Drives a script host from a modeless window: a path and arguments start a script, and the list
 * shows one row for each script the host reports. The dialog keeps no script state of its own.
 * Each row holds a bare pointer, and the host's signals add, relabel and drop the rows, so a row
 * must go before its script does. The log pane shows the current row's script: it is filled from
 * the host's stored lines when the row changes, then grows line by line.
 */
#include "views/scriptdlg.h"

#include "scripting/script.h"
#include "scripting/scripthost.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr int kScriptRole = Qt::UserRole;

// The pointer travels through QVariant as void *, so it must be stored as exactly that type, as
// AddRow does. A null item, which is what an empty list gives as its current one, yields null.
CScript *ScriptOf(const QListWidgetItem *item)
{
    return item ? static_cast<CScript *>(item->data(kScriptRole).value<void *>()) : nullptr;
}

} // namespace

CScriptDlg::CScriptDlg(QWidget *owner, CScriptHost &host) : QDialog(owner), m_host(host)
{
    setObjectName(QStringLiteral("scriptDlg"));
    setWindowTitle(tr("スクリプト"));
    setModal(false);
    auto *form = new QGridLayout;
    form->addWidget(new QLabel(tr("ファイル:")), 0, 0);
    m_pPath = new QLineEdit;
    m_pPath->setObjectName(QStringLiteral("scriptPath"));
    form->addWidget(m_pPath, 0, 1);
    auto *browse = new QPushButton(tr("参照..."));
    browse->setObjectName(QStringLiteral("scriptBrowse"));
    form->addWidget(browse, 0, 2);
    form->addWidget(new QLabel(tr("引数:")), 1, 0);
    m_pArgs = new QLineEdit;
    m_pArgs->setObjectName(QStringLiteral("scriptArgs"));
    form->addWidget(m_pArgs, 1, 1, 1, 2);

    auto *buttons = new QHBoxLayout;
    m_pRun = new QPushButton(tr("実行"));
    m_pRun->setObjectName(QStringLiteral("scriptRun"));
    m_pStop = new QPushButton(tr("停止"));
    m_pStop->setObjectName(QStringLiteral("scriptStop"));
    m_pRemove = new QPushButton(tr("一覧から削除"));
    m_pRemove->setObjectName(QStringLiteral("scriptRemove"));
    auto *close = new QPushButton(tr("閉じる"));
    buttons->addWidget(m_pRun);
    buttons->addWidget(m_pStop);
    buttons->addWidget(m_pRemove);
    buttons->addStretch();
    buttons->addWidget(close);

    auto *split = new QSplitter(Qt::Vertical);
    m_pList = new QListWidget;
    m_pList->setObjectName(QStringLiteral("scriptList"));
    m_pLog = new QPlainTextEdit;
    m_pLog->setObjectName(QStringLiteral("scriptLog"));
    m_pLog->setReadOnly(true);
    m_pLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    split->addWidget(m_pList);
    split->addWidget(m_pLog);
    split->setStretchFactor(1, 3);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);
    resize(560, 420);

    connect(browse, &QPushButton::clicked, this, &CScriptDlg::Browse);
    connect(m_pRun, &QPushButton::clicked, this, &CScriptDlg::Run);
    connect(m_pStop, &QPushButton::clicked, this, &CScriptDlg::Stop);
    connect(m_pRemove, &QPushButton::clicked, this, [this] { m_host.Remove(Chosen()); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pPath, &QLineEdit::textChanged, this, &CScriptDlg::UpdateButtons);
    // Moving to another row refills the log from the host, which is why lines of scripts that are
    // not chosen can be ignored as they arrive.
    connect(m_pList, &QListWidget::currentItemChanged, this, [this] {
        ShowLog();
        UpdateButtons();
    });
    connect(&m_host, &CScriptHost::Added, this, &CScriptDlg::AddRow);
    connect(&m_host, &CScriptHost::Changed, this, &CScriptDlg::UpdateRow);
    connect(&m_host, &CScriptHost::LogAdded, this, [this](CScript *script, const QString &line) {
        if (script == Chosen())
            m_pLog->appendPlainText(line);
    });
    connect(&m_host, &CScriptHost::Removing, this, [this](CScript *script) {
        for (int i = 0; i < m_pList->count(); ++i)
            if (ScriptOf(m_pList->item(i)) == script)
                delete m_pList->takeItem(i);
        UpdateButtons();
    });
    // Scripts the host already holds get their rows here; later ones come through Added.
    for (int i = 0; i < m_host.Count(); ++i)
        AddRow(m_host.At(i));
    UpdateButtons();
}

void CScriptDlg::Browse()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("スクリプトを開く"), m_pPath->text(),
                                                      tr("Lua スクリプト (*.lua);;すべてのファイル (*)"));
    if (!path.isEmpty())
        m_pPath->setText(path);
}

void CScriptDlg::Run()
{
    const QString path = m_pPath->text().trimmed();
    if (path.isEmpty())
        return;
    // Quoted as a shell would, so that an argument may hold spaces.
    m_host.Start(path, QProcess::splitCommand(m_pArgs->text()));
}

void CScriptDlg::Stop()
{
    if (CScript *script = Chosen())
        script->Stop();
}

CScript *CScriptDlg::Chosen() const { return ScriptOf(m_pList->currentItem()); }

void CScriptDlg::AddRow(CScript *script)
{
    auto *item = new QListWidgetItem;
    item->setData(kScriptRole, QVariant::fromValue(static_cast<void *>(script)));
    m_pList->addItem(item);
    // UpdateRow finds the row by searching the list, so the item must already be in it.
    UpdateRow(script);
    // The newest script is the one whose log the user wants to see.
    m_pList->setCurrentItem(item);
}

void CScriptDlg::UpdateRow(CScript *script)
{
    for (int i = 0; i < m_pList->count(); ++i) {
        QListWidgetItem *item = m_pList->item(i);
        if (ScriptOf(item) != script)
            continue;
        QString state;
        // The order matters: an ended script that was stopped reads as stopped even if it also has
        // an error text, and the exit status is shown only when neither applies.
        if (script->GetState() != CScript::State::Ended)
            state = tr("実行中");
        else if (script->ExitStatus() == CScript::kExitStopped)
            state = tr("停止");
        else if (!script->Error().isEmpty())
            state = tr("エラー");
        else
            state = tr("終了 (%1)").arg(script->ExitStatus());
        const QString args = script->Args().isEmpty() ? QString() : u' ' + script->Args().join(u' ');
        // The three values go in with one arg call, so a "%1" inside a file name or argument is
        // left as it is. A script /x/a.lua with arguments b and c that ended with 0 reads "a.lua b
        // c — 終了 (0)".
        item->setText(QStringLiteral("%1%2 — %3").arg(QFileInfo(script->Path()).fileName(), args, state));
    }
    UpdateButtons();
}

void CScriptDlg::ShowLog()
{
    const CScript *script = Chosen();
    // Replaces the whole pane; with no row chosen it is emptied.
    m_pLog->setPlainText(script ? m_host.Log(script).join(u'\n') : QString());
    m_pLog->moveCursor(QTextCursor::End);
}

void CScriptDlg::UpdateButtons()
{
    const CScript *script = Chosen();
    // A script counts as running in any state but Ended, so stopping and removing are never both
    // enabled. Run depends on the path alone, and several scripts may be started one after
    // another.
    const bool running = script && script->GetState() != CScript::State::Ended;
    m_pRun->setEnabled(!m_pPath->text().trimmed().isEmpty());
    m_pStop->setEnabled(running);
    m_pRemove->setEnabled(script && !running);
}
