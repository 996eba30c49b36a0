/*
 * Turns a button into a map of plain values, writing the action enum as a word.
 */
#include "chat/ComposerButton.h"

using namespace Qt::StringLiterals;

QVariantMap ComposerButton::toVariant() const
{
    return {{u"title"_s, title}, {u"symbol"_s, symbol}, {u"identifier"_s, identifier},
        {u"action"_s, action == Action::stop ? u"stop"_s : u"send"_s}, {u"prominent"_s, prominent}, {u"help"_s, help}};
}
