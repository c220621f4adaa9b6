#include "shell/statuspanes.h"

#include "shell/lockkeys.h"
#include "shell/strings.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

namespace {

const char *const kLockTexts[4] = {QT_TRANSLATE_NOOP("CStatusPanes", "ｶﾅ"), QT_TRANSLATE_NOOP("CStatusPanes", "CAP"),
                                   QT_TRANSLATE_NOOP("CStatusPanes", "NUM"), QT_TRANSLATE_NOOP("CStatusPanes", "SCRL")};

QLabel *permanentPane(QStatusBar *bar, const QString &widest, int id)
{
    auto *pane = new QLabel(bar);
    pane->setObjectName(QStringLiteral("pane%1").arg(id));
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    pane->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The frame takes frameWidth on both sides and 6 pixels are spare, so the widest text is not
    // clipped and blanking it later moves no neighbour.
    const int margins = 2 * pane->frameWidth() + 6;
    pane->setFixedWidth(QFontMetrics(pane->font()).horizontalAdvance(widest) + margins);
    bar->addPermanentWidget(pane);
    return pane;
}

} // namespace

CStatusPanes::CStatusPanes(QStatusBar *bar) : QObject(bar)
{
    m_panes[0] = new QLabel(IdleMessage(), bar);
    m_panes[0]->setObjectName(QStringLiteral("pane0"));
    bar->addWidget(m_panes[0], 1);
    m_panes[1] = permanentPane(bar, ReceiveLengthLabel(), 1);
    m_panes[1]->setText(ReceiveLengthLabel());
    for (int i = 0; i < 4; ++i)
        m_panes[2 + i] = permanentPane(bar, tr(kLockTexts[i]), 2 + i);
    UpdateLocks();
}

QLabel *CStatusPanes::Pane(int i) const { return i >= 0 && i < 6 ? m_panes[i] : nullptr; }

QString CStatusPanes::PaneText(int i) const
{
    const QLabel *pane = Pane(i);
    return pane ? pane->text() : QString();
}

void CStatusPanes::SetMessage(const QString &text)
{
    m_panes[0]->setText(text);
    m_panes[0]->repaint();
    emit MessageChanged();
}

int CStatusPanes::MessageSpare() const
{
    const QLabel *area = m_panes[0];
    return area->contentsRect().width() - area->fontMetrics().horizontalAdvance(area->text());
}

void CStatusPanes::SetReceiveLength(const QString &text)
{
    // Painted with the rest of the window: the receive path must never wait for it.
    m_panes[1]->setText(text);
}

void CStatusPanes::UpdateLocks()
{
    const LockStates locks = ReadLockStates();
    const bool on[4] = {locks.kana, locks.caps, locks.num, locks.scroll};
    for (int i = 0; i < 4; ++i) {
        const QString text = on[i] ? tr(kLockTexts[i]) : QString();
        if (m_panes[2 + i]->text() != text)
            m_panes[2 + i]->setText(text);
        m_panes[2 + i]->setVisible(on[i] || !m_bLocksCompact);
    }
}

void CStatusPanes::SetLocksCompact(bool compact)
{
    if (compact == m_bLocksCompact)
        return;
    m_bLocksCompact = compact;
    UpdateLocks();
}
