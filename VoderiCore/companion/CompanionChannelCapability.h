#pragma once

#include "model/JSONValue.h"

// The chat channel the companion delivers pushes for.
struct CompanionChannelCapability
{
    QString platform;
    QString defaultTarget;
    QString delivery;
    std::optional<QString> newChatTarget;

    // Platform "vellastrom", default target "bot" and delivery "bot_chat", exactly.
    bool isSupported() const;

    // "platform", "default_target" and "delivery" (text) required, "new_chat_target" (text)
    // optional. Throws JsonError.
    static CompanionChannelCapability fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const CompanionChannelCapability &, const CompanionChannelCapability &) = default;
};
