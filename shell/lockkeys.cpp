#include "shell/lockkeys.h"

#include <QGuiApplication>

// Last: Xlib's macros clash with Qt names.
#ifdef LUMOX_HAVE_XKB
#include <X11/XKBlib.h>
#endif

LockStates ReadLockStates()
{
    LockStates locks;
#ifdef LUMOX_HAVE_XKB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return locks;
    // The indicator names are looked up once per display; the states on every call.
    static Display *namedOn = nullptr;
    static Atom names[4] = {};
    if (namedOn != display) {
        const char *const texts[4] = {"Kana", "Caps Lock", "Num Lock", "Scroll Lock"};
        for (int i = 0; i < 4; ++i)
            names[i] = XInternAtom(display, texts[i], True);
        namedOn = display;
    }
    bool *const out[4] = {&locks.kana, &locks.caps, &locks.num, &locks.scroll};
    for (int i = 0; i < 4; ++i) {
        Bool state = False;
        if (names[i] != None
            && XkbGetNamedIndicator(display, names[i], nullptr, &state, nullptr, nullptr))
            *out[i] = state == True;
    }
#endif
    return locks;
}
