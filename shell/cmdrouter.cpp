/*
 * Offers a command or an update query to a chain of targets until one returns true. Route and
 * Update differ in the call they wrap, while Offer holds the order, and focus changes move the
 * index of the view asked first. Targets are plain pointers, so they must stay valid while they
 * are set here.
 */
#include "shell/cmdrouter.h"

void CCmdRouter::SetViews(const std::vector<std::pair<QWidget *, CCmdTarget *>> &views)
{
    m_views.clear();
    for (const auto &[widget, target] : views)
        m_views.push_back(View{widget, target});
    m_nActive = 0;
}

void CCmdRouter::SetActiveView(QWidget *view)
{
    for (size_t i = 0; i < m_views.size(); ++i)
        if (m_views[i].widget == view)
            m_nActive = int(i);
}

QWidget *CCmdRouter::ActiveView() const
{
    return m_nActive < int(m_views.size()) ? m_views[size_t(m_nActive)].widget.data() : nullptr;
}

void CCmdRouter::FocusChanged(QWidget *now)
{
    // Climbs from the focused widget to its window. Focus outside the views leaves the active view
    // as it was.
    for (QWidget *w = now; w; w = w->parentWidget()) {
        for (size_t i = 0; i < m_views.size(); ++i) {
            if (m_views[i].widget == w) {
                m_nActive = int(i);
                return;
            }
        }
        if (w->isWindow())
            return;
    }
}

template<typename Visit>
bool CCmdRouter::Offer(Visit visit, int id, CCmdUI *ui) const
{
    // The QPointer turns null when the widget is destroyed, and its target is then no longer
    // called.
    auto live = [this](size_t i) { return m_views[i].widget && m_views[i].target; };
    const size_t active = size_t(m_nActive);
    if (active < m_views.size() && live(active) && visit(m_views[active].target))
        return true;
    for (CCmdTarget *target : {m_pDocument, m_pFrame, m_pApp})
        if (target && visit(target))
            return true;
    // A route that is set replaces the loop below entirely; its answer is final, even when false.
    if (m_otherViews)
        return m_otherViews(ActiveView(), id, ui);
    for (size_t i = 0; i < m_views.size(); ++i)
        if (i != active && live(i) && visit(m_views[i].target))
            return true;
    return false;
}

bool CCmdRouter::Route(int id)
{
    return Offer([id](CCmdTarget *target) { return target->OnCommand(id); }, id, nullptr);
}

bool CCmdRouter::Update(CCmdUI &ui)
{
    return Offer([&ui](CCmdTarget *target) { return target->OnUpdateCommand(ui); }, ui.m_nID, &ui);
}
