#pragma once
// A rule with a direction and an action, as the relay tests write them.
#include "sockets/autoreplyrule.h"

#include <QMetaType>

#include <vector>

Q_DECLARE_METATYPE(std::vector<CAutoReplyRule>)

inline CAutoReplyRule Rule(MatchKind match, const char *pattern, RuleAction action, const char *reply = "",
                           int delayMs = 0, RuleDirection direction = RuleDirection::Any)
{
    CAutoReplyRule r;
    r.match = match;
    r.pattern = pattern;
    r.action = action;
    r.reply = reply;
    r.delayMs = delayMs;
    r.direction = direction;
    return r;
}
