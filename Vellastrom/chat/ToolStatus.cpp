/*
 * Turns the flags of a tool call into display text, testing failure first, so a call both failed
 * and finished reads "Failed".
 */
#include "chat/ToolStatus.h"

using namespace Qt::StringLiterals;

ToolStatus ToolStatus::of(bool failed, bool finished, bool isTurnRunning)
{
    if (failed)
        return {u"exclamationmark.circle"_s, u"Failed"_s};
    if (finished)
        return {u"checkmark.circle"_s, u"Finished"_s};
    if (isTurnRunning)
        return {u"circle.dotted"_s, u"Running"_s};
    return {u"minus.circle"_s, u"Ended"_s};
}

QString ToolStatus::handoffWord(bool failed, bool finished)
{
    if (failed)
        return u"Failed"_s;
    return finished ? u"Finished"_s : u"Working"_s;
}
