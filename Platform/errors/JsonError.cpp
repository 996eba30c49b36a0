/*
 * Places the specific detail in parentheses after a general sentence.
 */
#include "JsonError.h"

JsonError::JsonError(QString detail)
    : Error(QStringLiteral("The data couldn’t be read because it isn’t in the correct format. (%1)").arg(detail))
{ }
