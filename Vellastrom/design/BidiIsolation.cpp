/*
 * Lets QML reach isolatedText, which does all of the work.
 */
#include "design/BidiIsolation.h"

#include "support/IsolatedText.h"

QString BidiIsolation::isolate(const QString &text) const
{
    return isolatedText(text);
}
