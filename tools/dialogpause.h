#pragma once
// A pause that belongs to a dialog's work: the dialog refuses input for its length while
// the event loop goes on, so sockets keep receiving and windows keep painting.
class QWidget;

class CDialogPause
{
public:
    // Runs the loop for ms with dialog disabled; returns when the time is up.
    static void Run(QWidget *dialog, int ms);
};
