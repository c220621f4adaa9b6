#pragma once
// The lock keys' states, where the display can tell them (X11); all off elsewhere.
struct LockStates {
    bool kana = false;
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

LockStates ReadLockStates();
