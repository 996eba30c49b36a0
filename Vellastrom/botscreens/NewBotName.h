#pragma once

#include "model/AgentProfile.h"

#include <QList>
#include <QString>

// The profile name of a new bot. Trimmed and lower-cased it is the id the server gives the bot,
// so it must be a lower-case ASCII letter followed by ASCII letters, digits, "-" and "_", must not
// be one of the names the server keeps for itself, and must not be a listed bot's id. A name
// that breaks the rule has no message of its own: the form only refuses to send it.
class NewBotName
{
public:
    // The typed name without surrounding white space and line breaks, lower-cased.
    static QString normalized(const QString &typed);
    static bool isValid(const QString &typed, const QList<AgentProfile> &profiles);
};
