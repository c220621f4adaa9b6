// The frame's menu bar, accelerators and tool bars, and the update queries behind them.
#include "shell/mainframe.h"

#include "shell/strings.h"
#include "shell/toolicons.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <functional>

namespace {

// One row of a menu table. The text is translated when the menu is built; a separator's text is
// null and never read.
struct Item {
    int id; // 0: a separator
    const char *text; // marked for translation
};

// Hands one kind of event of the watched object to a function before it is delivered.
class CEventHook : public QObject
{
public:
    // The hook becomes a child of the watched object, which deletes it. That is why callers create
    // it with new and keep no pointer, and why whatever the function captures must live as long as
    // the watched object.
    CEventHook(QObject *watched, QEvent::Type type, std::function<void(QEvent *)> hook)
        : QObject(watched), m_type(type), m_hook(std::move(hook))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_hook(event);
        // False lets the event go on to its object: the function can prepare for an event but not
        // swallow it.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void(QEvent *)> m_hook;
};

} // namespace

// Creates the one action that menu, tool bar and keys share for a command, and enters it in
// m_actions. Call it once per id; code that can't know whether the action exists asks Action()
// first, as BuildToolBars() does.
QAction *CMainFrame::MakeAction(int id, const QString &text)
{
    auto *action = new QAction(text, this);
    // The id travels as decimal text in the object name. UpdateAction() and the palette hook turn
    // it back into a number, so the name must stay numeric.
    action->setObjectName(QString::number(id));
    action->setStatusTip(CommandPrompt(id));
    const QString tip = CommandTip(id);
    if (!tip.isEmpty())
        action->setToolTip(tip);
    // The tool bars give this same action an icon, which the menus would otherwise show too.
    action->setIconVisibleInMenu(false);
    // Shortcuts work from every pane of the window.
    addAction(action);
    connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    m_actions.emplace(id, action);
    return action;
}

// Null for a command that has no action yet; BuildToolBars() relies on that to create the missing
// ones.
QAction *CMainFrame::Action(int id) const
{
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenus()
{
    auto popup = [this](const QString &title, const QString &name, std::initializer_list<Item> items) {
        QMenu *menu = menuBar()->addMenu(title);
        menu->setObjectName(name);
        for (const Item &item : items) {
            if (item.id == 0)
                menu->addSeparator();
            else
                menu->addAction(MakeAction(item.id, tr(item.text)));
        }
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
        return menu;
    };
    m_pFileMenu = popup(tr("ﾌｧｲﾙ(&F)"), QStringLiteral("menuFile"),
                        {{ID_FILE_NEW, QT_TR_NOOP("新規作成(&N)")},
                         {ID_FILE_OPEN, QT_TR_NOOP("開く(&O)...")},
                         {ID_FILE_SAVE, QT_TR_NOOP("上書き保存(&S)")},
                         {ID_FILE_SAVE_AS, QT_TR_NOOP("名前を付けて保存(&A)...")},
                         {ID_FILE_SAVE_RECEIVED, QT_TR_NOOP("受信データの保存(&W)...")},
                         {0, nullptr},
                         {ID_WORKSPACE_OPEN, QT_TR_NOOP("ﾜｰｸｽﾍﾟｰｽを開く...")},
                         {ID_WORKSPACE_SAVE, QT_TR_NOOP("ﾜｰｸｽﾍﾟｰｽの保存...")},
                         {0, nullptr},
                         {ID_FILE_PRINT, QT_TR_NOOP("印刷(&P)...")},
                         {ID_FILE_PRINT_PREVIEW, QT_TR_NOOP("印刷ﾌﾟﾚﾋﾞｭｰ(&V)")},
                         {ID_FILE_PRINT_SETUP, QT_TR_NOOP("ﾌﾟﾘﾝﾀの設定(&R)...")},
                         {0, nullptr},
                         {ID_FILE_SEND_MAIL, QT_TR_NOOP("送信(&D)...")},
                         {0, nullptr},
                         {ID_FILE_MRU_FILE1, QT_TR_NOOP("最近使ったﾌｧｲﾙ")},
                         {0, nullptr},
                         {ID_APP_EXIT, QT_TR_NOOP("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)")}});
    popup(tr("編集(&E)"), QStringLiteral("menuEdit"),
          {{ID_EDIT_UNDO, QT_TR_NOOP("元に戻す(&U)")},
           {0, nullptr},
           {ID_EDIT_CUT, QT_TR_NOOP("切り取り(&T)")},
           {ID_EDIT_COPY, QT_TR_NOOP("ｺﾋﾟｰ(&C)")},
           {ID_EDIT_PASTE, QT_TR_NOOP("貼り付け(&P)")},
           {0, nullptr},
           {ID_FIND, QT_TR_NOOP("検索(&F)...")},
           {ID_FIND_NEXT, QT_TR_NOOP("次を検索")},
           {ID_FIND_PREV, QT_TR_NOOP("前を検索")}});
    popup(tr("表示(&V)"), QStringLiteral("menuView"),
          {{ID_VIEW_TOOLBAR, QT_TR_NOOP("ﾂｰﾙ ﾊﾞｰ(&T)")},
           {ID_VIEW_STATUS_BAR, QT_TR_NOOP("ｽﾃｰﾀｽ ﾊﾞｰ(&S)")},
           {ID_TIME_STAMP, QT_TR_NOOP("ﾀｲﾑｽﾀﾝﾌﾟ表示(&M)")},
           {ID_SHOW_SENT, QT_TR_NOOP("送信データも表示(&W)")},
           {ID_FRAME_GAP, QT_TR_NOOP("ﾌﾚｰﾑ間隔...")},
           {ID_FRAME_PANEL, QT_TR_NOOP("ﾌﾚｰﾑ送信ﾊﾟﾈﾙ(&F)")},
           {0, nullptr},
           {ID_TXT_CP932, QT_TR_NOOP("ﾃｷｽﾄ表示 Shift-JIS (CP932)(&J)")},
           {ID_TXT_UTF8, QT_TR_NOOP("ﾃｷｽﾄ表示 UTF-8(&U)")}});
    popup(tr("通信(&T)"), QStringLiteral("menuComm"),
          {{ID_ADAPTER_INFO, QT_TR_NOOP("ﾈｯﾄﾜｰｸｱﾀﾞﾌﾟﾀ情報")},
           {ID_SEND_DLG, QT_TR_NOOP("送信指示ﾀﾞｲｱﾛｸﾞ")},
           {ID_VIEW_CHANGE_LOCK, QT_TR_NOOP("受信時画面切替禁止")},
           {ID_MAGIC_PACKET, QT_TR_NOOP("Magic Packet 送信")},
           {ID_PING, QT_TR_NOOP("Ping Packet 送信")},
           {0, nullptr},
           {ID_SEND_CANCEL, QT_TR_NOOP("送信中止")},
           {0, nullptr},
           {ID_AUTO_REPLY, QT_TR_NOOP("自動応答...")},
           {ID_REPEAT_SEND, QT_TR_NOOP("繰り返し送信...")},
           {ID_SCRIPTS, QT_TR_NOOP("ｽｸﾘﾌﾟﾄ(&P)...")},
           {0, nullptr},

           {ID_TLS_SETTINGS, QT_TR_NOOP("TLS 設定...")},
           {ID_MULTICAST_SETTINGS, QT_TR_NOOP("マルチキャスト設定...")}});
    popup(tr("ﾍﾙﾌﾟ(&H)"), QStringLiteral("menuHelp"),
          {{ID_APP_ABOUT, QT_TR_NOOP("Lumox のﾊﾞｰｼﾞｮﾝ情報(&A)...")}});

    for (int id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_SEND_DLG, ID_VIEW_CHANGE_LOCK, ID_TIME_STAMP, ID_SHOW_SENT,
                   ID_TXT_CP932, ID_TXT_UTF8, ID_FRAME_PANEL})
        Action(id)->setCheckable(true);

    const auto keys = [](std::initializer_list<QKeyCombination> list) {
        QList<QKeySequence> out;
        for (QKeyCombination k : list)
            out << QKeySequence(k);
        return out;
    };
    Action(ID_FILE_NEW)->setShortcuts(keys({Qt::CTRL | Qt::Key_N}));
    Action(ID_FILE_OPEN)->setShortcuts(keys({Qt::CTRL | Qt::Key_O}));
    Action(ID_FILE_SAVE)->setShortcuts(keys({Qt::CTRL | Qt::Key_S}));
    Action(ID_FILE_PRINT)->setShortcuts(keys({Qt::CTRL | Qt::Key_P}));
    Action(ID_EDIT_UNDO)->setShortcuts(keys({Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace}));
    Action(ID_EDIT_CUT)->setShortcuts(keys({Qt::CTRL | Qt::Key_X, Qt::SHIFT | Qt::Key_Delete}));
    Action(ID_EDIT_COPY)->setShortcuts(keys({Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert}));
    Action(ID_EDIT_PASTE)->setShortcuts(keys({Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert}));
    Action(ID_FIND)->setShortcuts(keys({Qt::CTRL | Qt::Key_F}));
    Action(ID_FIND_NEXT)->setShortcuts(keys({Qt::Key_F3}));
    Action(ID_FIND_PREV)->setShortcuts(keys({Qt::SHIFT | Qt::Key_F3}));
    MakeAction(ID_NEXT_PANE, CommandTip(ID_NEXT_PANE))->setShortcut(QKeySequence(Qt::Key_F6));
    MakeAction(ID_PREV_PANE, CommandTip(ID_PREV_PANE))
        ->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));

    // A key asks its command's update query as it is pressed, not as the idle timer last
    // saw it, so that it goes where the routing sends the command (or nowhere).
    new CEventHook(this, QEvent::ShortcutOverride, [this](QEvent *event) {
        const auto &key = *static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(
            QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
        for (const auto &[id, action] : m_actions)
            if (action->shortcuts().contains(pressed))
                UpdateAction(action);
    });
}

void CMainFrame::BuildToolBars()
{
    // Builds one bar from command ids, with 0 standing for a separator, and docks it at the top.
    auto bar = [this](const QString &title, const QString &name, QSize iconSize,
                      std::initializer_list<int> ids) {
        auto *toolBar = new QToolBar(title, this);
        toolBar->setObjectName(name);
        toolBar->setMovable(true);
        toolBar->setFloatable(true);
        toolBar->setAllowedAreas(Qt::TopToolBarArea);
        toolBar->setIconSize(iconSize);
        for (int id : ids) {
            if (id == 0) {
                toolBar->addSeparator();
                continue;
            }
            // A command that already has a menu entry keeps its action, so button and entry are
            // enabled and checked together. The others get a new one with the tip as its text.
            QAction *action = Action(id);
            if (!action)
                action = MakeAction(id, CommandTip(id));
            action->setIcon(ToolButtonIcon(id, toolBar->palette()));
            toolBar->addAction(action);
        }
        addToolBar(Qt::TopToolBarArea, toolBar);
        return toolBar;
    };
    m_pMainToolBar = bar(tr(" Main Tool Bar"), QStringLiteral("128"), QSize(16, 15),
                         {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY,
                          ID_EDIT_PASTE, 0, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, 0, ID_APP_ABOUT});
    // Puts the next bar on a row of its own.
    addToolBarBreak(Qt::TopToolBarArea);
    m_pSocketToolBar = bar(tr(" Socket Tool Bar "), QStringLiteral("137"), QSize(25, 15),
                           {ID_DISP_HEX, ID_DISP_CHR, ID_DISP_TXT, 0, ID_CLEAR_MAIN, ID_CLEAR_SUB, 0,
                            ID_HEX_CODE_DISPLAY, 0, ID_SEND_DLG, 0, ID_VIEW_CHANGE_LOCK, 0,
                            ID_ADAPTER_INFO});
    // The images follow the palette, a desktop theme changed while running included.
    new CEventHook(this, QEvent::PaletteChange, [this](QEvent *) {
        // Separators are actions as well but carry no id in their name, so they are skipped.
        for (QToolBar *toolBar : {m_pMainToolBar, m_pSocketToolBar})
            for (QAction *action : toolBar->actions())
                if (!action->isSeparator())
                    action->setIcon(ToolButtonIcon(action->objectName().toInt(), palette()));
    });
    // The check group: the display mode's button shows pressed.
    for (int id : {ID_DISP_HEX, ID_DISP_CHR, ID_DISP_TXT})
        Action(id)->setCheckable(true);
}

QMenu *CMainFrame::createPopupMenu()
{
    // Qt's menu would offer to hide every bar, the parameter bar with "Create" included.
    return nullptr;
}

// Asks the routing for the command's state and copies it to the action. A command that no target
// answers for is disabled.
void CMainFrame::UpdateAction(QAction *action)
{
    CCmdUI ui(action->objectName().toInt());
    const bool handled = m_router.Update(ui);
    action->setEnabled(handled && ui.m_bEnabled);
    // A negative m_nCheck means the query said nothing about the check, and the action keeps the
    // one it has. Otherwise 1 checks it and other values clear it.
    if (handled && action->isCheckable() && ui.m_nCheck >= 0)
        action->setChecked(ui.m_nCheck == 1);
}

// Goes by the menu's own entries, so it also reaches the recent files that CLumotDoc inserts,
// which are not in m_actions.
void CMainFrame::UpdateMenu(QMenu *menu)
{
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            UpdateAction(action);
}

// Covers every action in m_actions, including those found only in a menu or behind a key.
void CMainFrame::UpdateToolBars()
{
    for (const auto &[id, action] : m_actions)
        UpdateAction(action);
}

// The common way in for menu entries, buttons, keys and the recent files. The state is queried
// again because the action may still show an older one.
void CMainFrame::Dispatch(int id)
{
    CCmdUI ui(id);
    // Only a target that answers and disables the command stops it; a command without an answer is
    // still routed.
    if (m_router.Update(ui) && !ui.m_bEnabled)
        return;
    m_router.Route(id);
    // Qt has already flipped a checkable action when it was triggered. This sets it back to what
    // the command really left behind.
    UpdateToolBars();
}
