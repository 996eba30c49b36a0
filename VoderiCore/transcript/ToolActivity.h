#pragma once

#include "model/JSONValue.h"

#include <QString>

#include <optional>

struct ChatMessage;

// One tool call of an agent as the transcript shows it: running or ended, its arguments, its
// output and whether it failed.
struct ToolActivity
{
    QString id;
    std::optional<QString> callID;
    // The tool's function name, or "Tool result" / "Background process" when none is known.
    QString name;
    QString preview;
    std::optional<QString> result;
    bool finished = false;
    bool failed = false;
    // The call's arguments; null when none were found.
    JSONValue input;

    ToolActivity() = default;
    ToolActivity(QString id, std::optional<QString> callID, QString name, QString preview,
        std::optional<QString> result, bool finished, bool failed, JSONValue input);

    // A message_agent or delegate_task call: a hand-off to other agents.
    bool isHandoff() const { return name == u"message_agent" || name == u"delegate_task"; }

    // The finished activity of a stored tool-result message; its input is left null.
    static ToolActivity fromToolMessage(const ChatMessage &message);

    friend bool operator==(const ToolActivity &, const ToolActivity &) = default;
};
