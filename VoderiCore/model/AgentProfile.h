#pragma once

#include "JSONValue.h"

// One agent profile of a server, shown to the user as a bot.
struct AgentProfile
{
    QString id;
    QString name;
    std::optional<QString> model;
    QString symbol;

    AgentProfile() = default;
    // The name is kept as given when it has a character that is not white space; otherwise the
    // id stands in for it.
    AgentProfile(QString id, std::optional<QString> name, std::optional<QString> model,
        QString symbol = QStringLiteral("sparkles"));

    // One profile object of the server's list. Throws VoderiError invalidResponse.
    static AgentProfile fromJson(const JSONValue &json);

    // Stored record: "id", "name", "symbol" required; "model" only when present.
    JSONValue toRecord() const;
    static AgentProfile fromRecord(const JSONValue &json);

    friend bool operator==(const AgentProfile &, const AgentProfile &) = default;
};

size_t qHash(const AgentProfile &profile, size_t seed = 0);
