/*
 * Flattens a model selection and its message into one map.
 */
#include "conversation/ModelConfirmation.h"

using namespace Qt::StringLiterals;

QVariantMap ModelConfirmation::toVariant() const
{
    return {{u"provider"_s, selection.provider}, {u"model"_s, selection.model}, {u"message"_s, message}};
}
