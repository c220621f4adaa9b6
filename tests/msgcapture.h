#pragma once
// Records every message box the code under test shows and answers it with a fixed button.
#include "views/messagebox.h"

#include <QStringList>

class MessageCapture
{
public:
    explicit MessageCapture(int answer = IDOK) : m_answer(answer)
    {
        m_previous = SetMessageBoxHandler([this](const QString &text, const QString &caption, unsigned type) {
            texts << text;
            captions << caption;
            types << type;
            return m_answer;
        });
    }
    ~MessageCapture() { SetMessageBoxHandler(std::move(m_previous)); }
    void setAnswer(int answer) { m_answer = answer; }
    void clear() { texts.clear(); captions.clear(); types.clear(); }

    QStringList texts;
    QStringList captions;
    QList<unsigned> types;

private:
    int m_answer;
    MessageBoxHandler m_previous;
};
