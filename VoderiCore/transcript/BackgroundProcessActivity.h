#pragma once

#include "ToolActivity.h"

#include <optional>

struct ChatMessage;

// Recognises the notices the server posts into a chat when a background process ends.
class BackgroundProcessActivity
{
public:
    BackgroundProcessActivity() = delete;

    // The finished "Background process" activity of a notice: a message with display kind
    // "process_complete", or a user or system message of the notice's structured shape. Nothing
    // for any other message.
    static std::optional<ToolActivity> parse(const ChatMessage &message);
};
