#pragma once
// The application's one printer: page set-up, the print dialog and the preview of every
// pane use it, so what the user set up once holds for all of them. Received texts are
// printed with a layout of their own at the page's width, whatever the pane's width.
#include "platform/textencoding.h"
#include "views/textlayout.h"

#include <QString>

#include <vector>

class QFont;
class QPrinter;
class CTextSource;

// Made at first use; lives until the application object goes.
QPrinter &AppPrinter();

// The lines of layout from the text's start up to maxBytes, rowsPerPage to a page.
std::vector<std::vector<CTextLayout::Line>> PageLines(const CTextLayout &layout, int rowsPerPage, qint64 maxBytes);

// Prints text from its start up to maxBytes in font, lines wrapped at the page's width,
// within 2 cm margins and with the page number under each page; the lines of trailer,
// when given, follow the text.
void PrintText(QPrinter &printer, const CTextSource &text, TextEncoding encoding, const QFont &font,
               qint64 maxBytes, const QString &trailer);
