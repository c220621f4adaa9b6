#pragma once
// Carries a command, or an update query, to the first target that handles it: the active
// view, the document, the frame, the application, then the other views in view order.
#include "views/cmdtarget.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class CCmdRouter
{
public:
    void SetViews(const std::vector<std::pair<QWidget *, CCmdTarget *>> &views);
    void SetDocument(CCmdTarget *document) { m_pDocument = document; }
    void SetFrame(CCmdTarget *frame) { m_pFrame = frame; }
    void SetApp(CCmdTarget *app) { m_pApp = app; }
    CCmdTarget *Document() const { return m_pDocument; }
    // The last stage, the views other than the active one, as the document offers them;
    // unset, the router visits them itself in view order.
    using OtherViewsRoute = std::function<bool(QWidget *activeView, int id, CCmdUI *ui)>;
    void SetOtherViewsRoute(OtherViewsRoute route) { m_otherViews = std::move(route); }

    // The view that gets commands first: the last view that had the keyboard focus.
    void SetActiveView(QWidget *view);
    QWidget *ActiveView() const;
    // Follows a focus change: a widget inside a view makes that view active.
    void FocusChanged(QWidget *now);
    // The views in view order.
    int ViewCount() const { return int(m_views.size()); }
    QWidget *ViewAt(int i) const { return m_views[size_t(i)].widget; }

    // True when some target carried out the command.
    bool Route(int id);
    // True when some target answered; otherwise ui is left alone (unhandled = disabled).
    bool Update(CCmdUI &ui);

private:
    struct View {
        QPointer<QWidget> widget;
        CCmdTarget *target = nullptr;
    };
    // ui null: a command, else an update query.
    template<typename Visit>
    bool Offer(Visit visit, int id, CCmdUI *ui) const;

    std::vector<View> m_views;
    int m_nActive = 0;
    CCmdTarget *m_pDocument = nullptr;
    CCmdTarget *m_pFrame = nullptr;
    CCmdTarget *m_pApp = nullptr;
    OtherViewsRoute m_otherViews;
};
