/*
 * Builds tool activities, moving the given parts into the fields or deriving them from a stored
 * tool-result message.
 */
#include "ToolActivity.h"

#include "model/ChatMessage.h"

ToolActivity::ToolActivity(QString id, std::optional<QString> callID, QString name, QString preview,
    std::optional<QString> result, bool finished, bool failed, JSONValue input)
    : id(std::move(id))
    , callID(std::move(callID))
    , name(std::move(name))
    , preview(std::move(preview))
    , result(std::move(result))
    , finished(finished)
    , failed(failed)
    , input(std::move(input))
{ }

ToolActivity ToolActivity::fromToolMessage(const ChatMessage &message)
{
    // A message without a call id lends its own id, while callID stays empty, so callers can still
    // tell that no call was named.
    return ToolActivity(message.toolCallID.value_or(message.id), message.toolCallID,
        message.toolName.value_or(QStringLiteral("Tool result")), QString(), message.content, true, message.toolFailed,
        JSONValue());
}
