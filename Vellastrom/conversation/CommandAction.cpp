/*
 * Turns a screen action into a map, with its kind spelled as text.
 */
#include "conversation/CommandAction.h"

#include "text/UuidText.h"

using namespace Qt::StringLiterals;

QVariantMap CommandAction::toVariant() const
{
    return {{u"kind"_s, kind == Kind::newChat ? u"newChat"_s : u"modelPicker"_s}, {u"id"_s, uuidText(id)}};
}
