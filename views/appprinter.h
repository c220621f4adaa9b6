#pragma once
// The application's one printer: page set-up, the print dialog and the preview of every
// pane use it, so what the user set up once holds for all of them.
class QPrinter;

// Made at first use; lives until the application object goes.
QPrinter &AppPrinter();
