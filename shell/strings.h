#pragma once
// The string table's command entries: the status-bar prompt, then the tool tip.
#include <QString>

// The prompt shown in status pane 0 while the item or button is under the pointer.
QString CommandPrompt(int id);
// The tool tip of the tool-bar button (empty when there is none).
QString CommandTip(int id);

// Idle text of status pane 0.
QString IdleMessage();
// The receive length pane's first text; its length fixes the pane's width.
QString ReceiveLengthLabel();
