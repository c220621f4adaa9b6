#pragma once
// Puts a tool window beside its owner: left edge at the owner's right edge plus dx, top at
// the owner's top plus dy, size unchanged.
class QWidget;

void PlaceBesideOwner(QWidget *dialog, QWidget *owner, int dx, int dy);
