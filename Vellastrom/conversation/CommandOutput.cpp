/*
 * Packs a command's output into a map, leaving out the prefill key when unset.
 */
#include "conversation/CommandOutput.h"

#include "text/UuidText.h"

using namespace Qt::StringLiterals;

QVariantMap CommandOutput::toVariant() const
{
    QVariantMap map{{u"id"_s, uuidText(id)}, {u"command"_s, command}, {u"text"_s, text}};
    if (preparedText)
        map.insert(u"preparedText"_s, *preparedText);
    return map;
}
