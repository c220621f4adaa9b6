/*
 * Sends each box to one replaceable handler shared by the whole program, and answers by itself
 * while none is installed.
 */
#include "views/messagebox.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
MessageBoxHandler &handler()
{
    static MessageBoxHandler h;
    return h;
}
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler h)
{
    MessageBoxHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

int LxMessageBox(const QString &text, unsigned type, const QString &caption)
{
    // The handler takes the caption before the type, the reverse of this function's order.
    if (handler())
        return handler()(text, caption, type);
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    // The low four bits select the button set, so icon flags do not disturb the match; MB_YESNO |
    // MB_DEFBUTTON2 returns IDNO.
    switch (type & 0xF) {
    case MB_YESNO:
        return type & MB_DEFBUTTON2 ? IDNO : IDYES;
    case MB_YESNOCANCEL:
        return IDYES;
    default:
        return IDOK;
    }
}

void ShowResolveError(const QString &text)
{
    LxMessageBox(text, MB_OK | MB_SYSTEMMODAL | MB_ICONERROR,
                 QCoreApplication::translate("Resolve", "　ＳＯＣＫＥＴ　ＥＲＲＯＲ　"));
}

void ShowHostNotFound()
{
    ShowResolveError(QCoreApplication::translate("Resolve", "Host IP  Not Found !　　"));
}
