#pragma once

#include "model/SlashCommand.h"

#include <QString>
#include <QUuid>
#include <QVariantMap>

// A slash command waiting for the user's confirmation before it runs.
struct CommandConfirmation
{
    // New for each confirmation.
    QUuid id;
    // The command to run once confirmed, as the server named it.
    SlashCommand command;
    // The draft exactly as the user typed it.
    QString original;
    // The server's explanation of what will happen.
    QString message;
    // The composer revision right after the draft was cleared for the command.
    qint64 restoreRevision = 0;

    // Only a restart, named exactly so, asks for its confirmation with a destructive button.
    bool isDestructive() const;

    // {id, command (its text), original, message, restoreRevision, isDestructive} for the views.
    QVariantMap toVariant() const;

    friend bool operator==(const CommandConfirmation &, const CommandConfirmation &) = default;
};
