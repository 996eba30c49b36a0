#pragma once

#include "model/RawValues.h"

// The kinds of thing a bot may use: the server's plugins, its MCP servers and its skills.
enum class BotCapabilityKind { plugins, mcp, skills };

template <> struct RawValues<BotCapabilityKind>
{
    static constexpr std::array<QStringView, 3> names{u"plugins", u"mcp", u"skills"};
};
