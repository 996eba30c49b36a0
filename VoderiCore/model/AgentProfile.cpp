/*
 * Builds agent profiles from two JSON shapes: the server's object, where "name" is the id and
 * "display_name" the name, and the stored record, which uses "id" and "name". The server's object
 * goes through the constructor that replaces a blank name; a stored record is taken as it stands.
 */
#include "AgentProfile.h"

#include "StoredRecord.h"
#include "VoderiError.h"

#include <QHashFunctions>

AgentProfile::AgentProfile(QString id, std::optional<QString> name, std::optional<QString> model, QString symbol)
    : id(std::move(id))
    , model(std::move(model))
    , symbol(std::move(symbol))
{
    const bool hasName = name && !name->trimmed().isEmpty();
    // Uses this->id because the parameter id has already been moved from.
    this->name = hasName ? *name : this->id;
}

AgentProfile AgentProfile::fromJson(const JSONValue &json)
{
    const auto id = json[u"name"].string();
    if (!json.isObject() || !id || id->isEmpty())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    return AgentProfile(*id, json[u"display_name"].string(), json[u"model"].string());
}

JSONValue AgentProfile::toRecord() const
{
    JSONObject record{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("symbol"), symbol}};
    if (model)
        record.insert(QStringLiteral("model"), *model);
    return record;
}

AgentProfile AgentProfile::fromRecord(const JSONValue &json)
{
    const StoredRecord record(json, u"profile");
    AgentProfile profile;
    profile.id = record.requiredString(u"id");
    profile.name = record.requiredString(u"name");
    profile.model = record.optionalString(u"model");
    profile.symbol = record.requiredString(u"symbol");
    return profile;
}

size_t qHash(const AgentProfile &profile, size_t seed)
{
    // has_value() is hashed as well, so a missing model and an empty one, which compare unequal,
    // feed the hash differently.
    return qHashMulti(
        seed, profile.id, profile.name, profile.model.value_or(QString()), profile.model.has_value(), profile.symbol);
}
