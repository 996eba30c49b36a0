#include "chat/ChatTitle.h"

using namespace Qt::StringLiterals;

QString ChatTitle::navigationTitle(bool canSwitchBot, const QString &profileName, const QString &title)
{
    return canSwitchBot ? profileName : title;
}

QString ChatTitle::subtitle(const QString &profileName, const QString &modelName)
{
    return profileName + u" · "_s + modelName;
}
