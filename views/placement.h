#pragma once
// Puts a tool window beside its owner: left edge at the owner's right edge plus dx, top at
// the owner's top plus dy, size unchanged.
class QWidget;

void PlaceBesideOwner(QWidget *dialog, QWidget *owner, int dx, int dy);

// From now on every dialog shown without a position of its own opens centred on
// mainWindow. Without a window manager it would open centred on the screen under the
// pointer (a box with no active window as parent) or not on the window at all.
void CentreDialogsOn(QWidget *mainWindow);
