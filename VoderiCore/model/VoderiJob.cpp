/*
 * Builds scheduled jobs from server JSON and drops repeats from a list of them. Only a missing
 * identity rejects a job; other members fall back to a default or stay absent. The combined id
 * made here is also the key by which repeats are found.
 */
#include "VoderiJob.h"

#include "JSONDates.h"
#include "VoderiError.h"

#include <QSet>

// The separator keeps pairs apart that would otherwise join to the same text, such as "a" with
// "bc" and "ab" with "c".
QString VoderiJob::id() const
{
    return profileID + QChar(u'\0') + jobID;
}

VoderiJob VoderiJob::fromJson(const JSONValue &json, const QString &profileID)
{
    const auto jobID = json[u"id"].string();
    if (json.object().isEmpty() || !jobID || jobID->isEmpty() || profileID.isEmpty())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    VoderiJob job;
    job.jobID = *jobID;
    job.profileID = profileID;
    const auto name = json[u"name"].string();
    job.name = name && !name->isEmpty() ? *name : QStringLiteral("Scheduled job");
    job.prompt = json[u"prompt"].string().value_or(QString());
    job.script = json[u"script"].string().value_or(QString());
    const JSONValue &schedule = json[u"schedule"];
    // The first member that holds a string wins, even an empty one.
    if (const auto display = json[u"schedule_display"].string())
        job.schedule = *display;
    else if (const auto scheduleDisplay = schedule[u"display"].string())
        job.schedule = *scheduleDisplay;
    else if (const auto expression = schedule[u"expr"].string())
        job.schedule = *expression;
    else
        job.schedule = QStringLiteral("Schedule unavailable");
    // A missing or non-boolean value counts as enabled.
    job.enabled = json[u"enabled"].isBool() ? json[u"enabled"].boolValue() : true;
    job.state = json[u"state"].string().value_or(QString());
    if (const auto error = json[u"last_error"].string(); error && !error->isEmpty())
        job.lastError = *error;
    job.nextRun = dateFromJson(json[u"next_run_at"]);
    job.lastRun = dateFromJson(json[u"last_run_at"]);
    return job;
}

// Equal job ids under different profiles are both kept, because the key includes the profile.
QList<VoderiJob> withoutRepeatedJobs(const QList<VoderiJob> &jobs)
{
    QList<VoderiJob> kept;
    QSet<QString> seen;
    for (const auto &job : jobs) {
        if (!seen.contains(job.id())) {
            seen.insert(job.id());
            kept.append(job);
        }
    }
    return kept;
}
