#pragma once
// The settings file: the parameter bar's host and ports, the display mode, the send flags,
// whether the send instruction dialog was shown and the ping tool's accumulate flag, all in
// "Main Section" of the profile file. Read once at start-up, written back when the frame
// closes; a missing file or key gives the default, and a failed write is not reported.
class CMainFrame;

// Fills the parameter bar, the views and the ping flag; posts the send-dialog command when
// the dialog was shown at the last close.
void LoadSettings(CMainFrame &frame);
// Writes every key from the current state; other sections and keys of the file stay.
void SaveSettings(CMainFrame &frame);
