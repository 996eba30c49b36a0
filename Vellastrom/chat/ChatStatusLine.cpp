/*
 * Reduces the chat's activity flags to one kind plus a warning flag, then maps that kind to a
 * label and a symbol. Both switches list every kind and have no default, so a compiler with switch
 * warnings turned on can point out a kind added later.
 */
#include "chat/ChatStatusLine.h"

using namespace Qt::StringLiterals;

const QString ChatStatusLine::steeringWarning
    = u"Steering supports text only. Keep attachments for your next message or remove them to steer."_s;

ChatStatusLine ChatStatusLine::decide(bool isCheckingActivity, bool hasActivityError, bool isBusy,
    std::optional<SessionActivity::State> activityState, bool hasAttachments)
{
    if (isCheckingActivity)
        return {Kind::checking, false};
    if (hasActivityError)
        return {Kind::activityError, false};
    if (!isBusy)
        return {};
    // An absent state compares unequal to starting, so a busy chat without a known activity reads
    // as in progress.
    const Kind kind = activityState == SessionActivity::State::starting ? Kind::starting : Kind::inProgress;
    return {kind, hasAttachments};
}

QString ChatStatusLine::text() const
{
    switch (kind) {
    case Kind::checking:
        return u"Checking chat activity…"_s;
    case Kind::starting:
        return u"Starting response…"_s;
    case Kind::inProgress:
        return u"Response in progress · Use Steer to add instructions"_s;
    case Kind::none:
    case Kind::activityError:
        break;
    }
    return {};
}

QString ChatStatusLine::symbol() const
{
    switch (kind) {
    case Kind::starting:
        return u"hourglass"_s;
    case Kind::inProgress:
        return u"arrow.triangle.branch"_s;
    case Kind::none:
    case Kind::checking:
    case Kind::activityError:
        break;
    }
    return {};
}
