// ChatMessage::latestPreview lives with the transcript: it reads the chat as the turn grouping
// shows it, from the end, so that a long chat costs what follows its newest answer.
#include "model/ChatMessage.h"

#include "AgentHandoff.h"
#include "BackgroundProcessActivity.h"
#include "ChatTurn.h"
#include "Graphemes.h"

namespace {

constexpr qsizetype previewLength = 280;

// Whether the grouping leaves the message out of every turn, or takes it as a tool activity.
bool outsideTurnMessages(const ChatMessage &message)
{
    return message.displayKind == u"hidden" || BackgroundProcessActivity::parse(message);
}

// The message the preview shows, as the grouping shows it: the newest assistant message among
// the turns' messages, else the newest opening user message that is no hand-off. The grouping
// keeps the chat's order, so reading from the end finds them without grouping the whole chat.
std::optional<ChatMessage> previewedMessage(const ChunkedList<ChatMessage> &messages)
{
    for (auto message = messages.crbegin(); message != messages.crend(); ++message) {
        if (message->role != u"assistant" || outsideTurnMessages(*message))
            continue;
        if (AgentHandoff::message(message->content, message->displayKind))
            return *message;
        if (auto shown = ChatTurn::shownReply(*message, ChatTurn::splitInlineReasoning(message->content).text))
            return shown;
    }
    for (auto message = messages.crbegin(); message != messages.crend(); ++message) {
        if (message->role == u"user" && !outsideTurnMessages(*message)
            && !AgentHandoff::message(message->content, message->displayKind))
            return *message;
    }
    return std::nullopt;
}

} // namespace

QString ChatMessage::latestPreview(const ChunkedList<ChatMessage> &messages)
{
    const std::optional<ChatMessage> message = previewedMessage(messages);
    if (!message)
        return {};
    const QStringView text = QStringView(message->content).trimmed();
    if (!text.isEmpty())
        return leadingGraphemes(text, previewLength).toString();
    QStringList names;
    for (const MessageAttachment &attachment : message->attachments)
        names.append(attachment.name);
    return names.join(QStringLiteral(", "));
}
