/*
 * Turns one JSON item into a BotCapability or throws; the kind decides which member tells whether
 * the item is on.
 */
#include "BotCapability.h"

#include "model/VoderiError.h"

BotCapability BotCapability::fromJson(const JSONValue &json, BotCapabilityKind kind)
{
    const auto name = json[u"name"].string();
    if (!json.isObject() || !name || name->isEmpty())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    BotCapability capability;
    capability.id = *name;
    capability.name = *name;
    capability.detail = json[u"description"].string().value_or(QString());
    if (kind == BotCapabilityKind::plugins) {
        const auto status = json[u"runtime_status"].string();
        // A missing status is an empty optional, which equals none of the three texts and so
        // throws. "inactive" is accepted but leaves the item not enabled.
        if (status != u"enabled" && status != u"disabled" && status != u"inactive")
            throw VoderiError(VoderiError::Kind::invalidResponse);
        capability.enabled = status == u"enabled";
        return capability;
    }
    const JSONValue &enabled = json[u"enabled"];
    if (!enabled.isBool())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    capability.enabled = enabled.boolValue();
    // For skills a "plugin" member is ignored.
    if (kind == BotCapabilityKind::mcp)
        capability.managedByPlugin = json[u"plugin"].string();
    return capability;
}
