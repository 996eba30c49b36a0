#pragma once

#include "api/SessionActivity.h"
#include "model/ChatAttachment.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What a send hands to its turn task.
struct OutgoingTurn
{
    // What the server receives.
    QString input;
    QList<ChatAttachment> attachments;
    // The content of the user's message in the chat.
    QString display;
    // The session's activity at send time: the stream checks that it is idle.
    std::optional<SessionActivity> activity;
    // The live-transcript turn holding the user's message.
    QUuid turn;
    // The composer revision right after the composer was taken.
    qint64 revision = 0;
    // What a refused send puts back into the composer; none puts back the displayed text.
    std::optional<QString> restoreDraft;
};
