#pragma once
// The real message box behind LxMessageBox: a QMessageBox with the caption, icon and
// buttons of the type flags, owned by the active window.
void InstallWidgetMessageBox();
