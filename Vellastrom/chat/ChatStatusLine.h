#pragma once

#include "api/SessionActivity.h"

#include <QString>

#include <optional>

// The status element above the composer: whether the chat's activity is being checked, its
// check failed, or a response runs, and the steering warning that follows a running response
// while the draft holds attachments.
struct ChatStatusLine
{
    enum class Kind { none, checking, activityError, starting, inProgress };

    Kind kind = Kind::none;
    bool showsSteeringWarning = false;

    // The first case that applies wins: checking, then an activity error, then a busy chat.
    static ChatStatusLine decide(bool isCheckingActivity, bool hasActivityError, bool isBusy,
        std::optional<SessionActivity::State> activityState, bool hasAttachments);

    // The label of the checking and busy cases; empty for the others.
    QString text() const;
    // The symbol of the busy cases; empty for the others.
    QString symbol() const;

    static const QString steeringWarning;

    friend bool operator==(const ChatStatusLine &, const ChatStatusLine &) = default;
};
