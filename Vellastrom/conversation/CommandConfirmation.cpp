/*
 * Derives from the command's name whether the confirmation is destructive, and packs that answer
 * with the stored fields into one map.
 */
#include "conversation/CommandConfirmation.h"

#include "text/UuidText.h"

using namespace Qt::StringLiterals;

bool CommandConfirmation::isDestructive() const
{
    return command.name == u"restart";
}

QVariantMap CommandConfirmation::toVariant() const
{
    return {{u"id"_s, uuidText(id)}, {u"command"_s, command.text()}, {u"original"_s, original}, {u"message"_s, message},
        {u"restoreRevision"_s, restoreRevision}, {u"isDestructive"_s, isDestructive()}};
}
