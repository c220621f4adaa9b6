#pragma once
// Command routing: menu items, tool-bar buttons and keys carry a command id; the frame's
// router offers each command, and each update query, to one target after another until
// one handles it.
#include <QString>

enum CommandId : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_SEND_MAIL = 57612,
    ID_FILE_MRU_FILE1 = 57616,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_ADAPTER_INFO = 32771,
    ID_DISP_HEX = 32772,
    ID_DISP_CHR = 32773,
    ID_DISP_TXT = 32774,
    ID_DISP_TXT2 = 32775,
    ID_CLEAR_MAIN = 32776,
    ID_CLEAR_SUB = 32777,
    ID_LIST_ECHO = 32779,
    ID_LIST_DELETE = 32782,
    ID_LIST_DISTURB = 32904,
    ID_SEND_DLG = 32786,
    ID_VIEW_CHANGE_LOCK = 32789,
    ID_MAGIC_PACKET = 32790,
    ID_PING = 32795,
    ID_HEX_CODE_DISPLAY = 32796,
    ID_FILE_SAVE_RECEIVED = 32797,
    ID_TIME_STAMP = 32798,
    ID_AUTO_REPLY = 32802,
    ID_REPEAT_SEND = 32803,
    ID_TXT_CP932 = 32830,
    ID_TXT_UTF8 = 32831,
    ID_SEND_CANCEL = 32850,
    ID_TLS_SETTINGS = 32840,
    ID_MULTICAST_SETTINGS = 32841,
    ID_FIND = 32890,
    ID_FIND_NEXT = 32891,
    ID_FIND_PREV = 32892,
    ID_FRAME_GAP = 32880,
    ID_CAPTURE_FIRST = 32860, // to ID_CAPTURE_LAST: the closed captures, newest first
    ID_CAPTURE_LAST = 32875,
    ID_CAPTURE_DISCARD = 32876,
    ID_CAPTURE_MENU = 32877,
    ID_CAPTURE_DISCARD_ALL = 32878,
};

// The answer to an update query: enabled and check state of the item or button.
class CCmdUI
{
public:
    explicit CCmdUI(int id) : m_nID(id) {}
    void Enable(bool on = true) { m_bEnabled = on; }
    void SetCheck(int check = 1) { m_nCheck = check; }
    int m_nID;
    bool m_bEnabled = true;
    int m_nCheck = -1; // -1: not a checkable answer
};

class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;
    // True when the command was handled here.
    virtual bool OnCommand(int id) { (void)id; return false; }
    // True when this target answers the update query (fills ui).
    virtual bool OnUpdateCommand(CCmdUI &ui) { (void)ui; return false; }
};
