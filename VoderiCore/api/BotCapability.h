#pragma once

#include "BotCapabilityKind.h"

#include "model/JSONValue.h"

// One plugin, MCP server or skill, and whether it is on for a bot.
struct BotCapability
{
    // The name: the item's identity in lists.
    QString id;
    // Never empty, as the server reports it.
    QString name;
    // The server's description, or empty.
    QString detail;
    bool enabled = false;
    // For an MCP server that a plugin provides, that plugin.
    std::optional<QString> managedByPlugin;

    // One item of the server's list of the kind: an object with a non-empty "name"; for plugins a
    // "runtime_status" of "enabled", "disabled" or "inactive", for MCP servers and skills a
    // boolean "enabled". Throws VoderiError invalidResponse.
    static BotCapability fromJson(const JSONValue &json, BotCapabilityKind kind);

    friend bool operator==(const BotCapability &, const BotCapability &) = default;
};
