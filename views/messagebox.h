#pragma once
// Every message box of the window goes through LxMessageBox, so that tests can read the
// text instead of a modal box. The real box is installed at start-up; without a handler
// the text goes to stderr and the default button is returned. The layers below raise no
// box: they signal, and the window shows their problems here.
#include <QString>
#include <functional>

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = MB_ICONHAND,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100, // the second button (No, Cancel) is the default
    MB_SYSTEMMODAL = 0x1000,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Caption used when none is given.
inline const QString &LxAppTitle()
{
    static const QString title = QStringLiteral("Lumot");
    return title;
}

using MessageBoxHandler =
    std::function<int(const QString &text, const QString &caption, unsigned type)>;

// Installs a handler and returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a box and returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO).
int LxMessageBox(const QString &text, unsigned type = MB_OK, const QString &caption = LxAppTitle());

// The resolution error box: system-modal, with an error icon and its own caption.
void ShowResolveError(const QString &text);
// "Host IP  Not Found !" in the resolution error box.
void ShowHostNotFound();
