// ChatMessage::latestPreview lives with the transcript: it reads the chat as the turn grouping
// shows it.
#include "model/ChatMessage.h"

#include "ChatTurn.h"
#include "Graphemes.h"

namespace {

constexpr qsizetype previewLength = 280;

const ChatMessage *previewedMessage(const QList<ChatTurn> &turns)
{
    for (auto turn = turns.crbegin(); turn != turns.crend(); ++turn) {
        for (auto message = turn->messages.crbegin(); message != turn->messages.crend(); ++message) {
            if (message->role == u"assistant")
                return &*message;
        }
    }
    for (auto turn = turns.crbegin(); turn != turns.crend(); ++turn) {
        if (turn->user && !turn->user->handoff())
            return &*turn->user;
    }
    return nullptr;
}

} // namespace

QString ChatMessage::latestPreview(const QList<ChatMessage> &messages)
{
    const QList<ChatTurn> turns = ChatTurn::group(messages, {});
    const ChatMessage *message = previewedMessage(turns);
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
