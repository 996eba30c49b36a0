/*
 * Flattens a command confirmation into a map of named values, with its id and command turned into
 * text.
 */
#include "CommandConfirmation.h"

#include "text/UuidText.h"

using namespace Qt::StringLiterals;

QVariantMap CommandConfirmation::toVariant() const
{
    return {{u"id"_s, uuidText(id)}, {u"command"_s, command.text()}, {u"original"_s, original}, {u"message"_s, message},
        {u"restoreRevision"_s, restoreRevision}};
}
