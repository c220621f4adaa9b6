#pragma once
// Waits that belong to a dialog's work: the dialog refuses input while the event loop
// goes on, so sockets keep receiving and windows keep painting.
#include <string>

class QWidget;

class CDialogPause
{
public:
    // Runs the loop for ms with dialog disabled; returns when the time is up.
    static void Run(QWidget *dialog, int ms);
    // ResolveHost with its lookups on a helper thread, the loop running with dialog
    // disabled until they end: the same outcome and the same box.
    static bool ResolveHost(QWidget *dialog, std::string &address, std::string &name, const std::string &text,
                            bool ipv6);
};
