#pragma once

#include "bots/BotAppearanceStore.h"

// A bot appearance store whose state a test sets directly, as the store's own operations do.
class EditableAppearanceStore : public BotAppearanceStore
{
public:
    using BotAppearanceStore::BotAppearanceStore;
    using BotAppearanceStore::setState;

    // Shows the appearance for the bot, as an edit would.
    void show(const QString &profileID, const BotAppearance &appearance)
    {
        AvatarSyncState edited = state();
        edited.save(appearance, profileID, std::nullopt);
        setState(edited);
    }
};
