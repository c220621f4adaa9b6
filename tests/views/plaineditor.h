#pragma once
// A plain text editor set up as the send pane sets itself up, to hold the same text and be
// shown, driven and compared with the pane; and its positions as the pane's byte offsets.
#include "views/sendedit.h"
#include "views/dialogunits.h"
#include "sockets/sendtext.h"

#include <QPlainTextEdit>

#include <memory>
#include <string>

class PlainEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::setViewportMargins;
};

inline std::unique_ptr<PlainEdit> referenceEditor(QSize size, const QString &text)
{
    auto edit = std::make_unique<PlainEdit>();
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setFont(FixedPaneFont());
    edit->setTabStopDistance(CSendLayout::TabStopDistance(FixedPaneFont(), edit->viewport()));
    edit->setViewportMargins(10, 0, 10, 0);
    edit->document()->setDocumentMargin(0);
    edit->setPlainText(text);
    edit->resize(size);
    return edit;
}

// The byte offset of a plain editor's position in the same text: one position per
// character, one per line break.
inline int byteOf(const std::string &text, int position)
{
    const CSendText t(text);
    int offset = 0;
    for (int i = 0; i < position; ++i)
        offset = t.NextChar(offset);
    return offset;
}

inline int positionOf(const std::string &text, int offset)
{
    return int(CSendEdit::DecodeText(text.substr(0, size_t(offset))).size());
}
