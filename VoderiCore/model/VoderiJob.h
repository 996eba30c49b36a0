#pragma once

#include "JSONValue.h"

#include <QDateTime>

// One scheduled job of a bot.
struct VoderiJob
{
    QString jobID;
    QString profileID;
    QString name;
    QString prompt;
    QString script;
    QString schedule;
    bool enabled = true;
    QString state;
    std::optional<QDateTime> nextRun;
    std::optional<QDateTime> lastRun;
    std::optional<QString> lastError;

    // The profile id, a NUL character and the job id: job ids are unique only per bot.
    QString id() const;

    // Throws VoderiError invalidResponse unless the value is a non-empty object with a non-empty
    // string "id" and the profile id is not empty; every other member falls back to a default.
    static VoderiJob fromJson(const JSONValue &json, const QString &profileID);

    friend bool operator==(const VoderiJob &, const VoderiJob &) = default;
};

// Keeps the first job of each id, in order.
QList<VoderiJob> withoutRepeatedJobs(const QList<VoderiJob> &jobs);
