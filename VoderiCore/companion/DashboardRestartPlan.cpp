/*
 * Reads the companion's restart answer and decides whether it can be acted on.
 */
#include "DashboardRestartPlan.h"

#include "RecordFields.h"

#include "transcript/Graphemes.h"

namespace {

constexpr qsizetype instanceIDLength = 64;

// Counted in user-perceived characters, as the companion counts them.
bool hasCharacterCount(QStringView text, qsizetype count)
{
    // Exactly `count` characters means that the first `count` cover the whole text and one fewer
    // does not. For 64, a text of 65 fails the first test and one of 63 the second.
    return leadingGraphemes(text, count).size() == text.size()
        && leadingGraphemes(text, count - 1).size() < text.size();
}

} // namespace

bool DashboardRestartPlan::isAcceptable() const
{
    return protocol == 1 && (!restartAvailable || (instanceID && hasCharacterCount(*instanceID, instanceIDLength)));
}

DashboardRestartPlan DashboardRestartPlan::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"dashboard restart plan");
    return {requiredInteger(record, u"protocol"), optionalText(record, u"reason"), optionalText(record, u"instance_id"),
        record.requiredBool(u"restart_available")};
}
