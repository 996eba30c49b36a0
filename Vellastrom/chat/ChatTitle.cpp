/*
 * Passes one of two titles through unchanged, and builds the subtitle with each name isolated
 * separately, the separator outside both.
 */
#include "chat/ChatTitle.h"

#include "support/IsolatedText.h"

using namespace Qt::StringLiterals;

QString ChatTitle::navigationTitle(bool canSwitchBot, const QString &profileName, const QString &title)
{
    return canSwitchBot ? profileName : title;
}

QString ChatTitle::subtitle(const QString &profileName, const QString &modelName)
{
    return isolatedText(profileName) + u" · "_s + isolatedText(modelName);
}
