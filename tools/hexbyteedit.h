#pragma once
// A field for one byte in hex: at most two hex digits can be typed or pasted; a refused
// character sounds the tone and leaves the field unchanged.
#include <QLineEdit>

class CHexByteEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CHexByteEdit(QWidget *parent = nullptr);

    // The typed-character rule for ch (Backspace is '\b') with the field as it is now.
    bool AcceptsChar(QChar ch) const;
    // Inserts text one character at a time through the typed-character rule.
    void InsertFiltered(const QString &text);
    // The first digit times 16 plus the second, a missing digit counting 0.
    int ByteValue() const;
    // The text right-aligned in two characters, padded with '0'.
    QString PaddedText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    static void RefuseTone();
};
