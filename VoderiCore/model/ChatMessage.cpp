/*
 * Turns a server message record into a ChatMessage, whether its content is plain text or an array
 * of parts. fromJson settles the id, the shown text, the reasoning and the tool fields first, and
 * returns early for messages that get no attachments. For the others it collects attachments from
 * references in the user's text, then from the "attachments" array, then from inline images.
 */
#include "ChatMessage.h"

#include "JSONNumbers.h"
#include "transcript/BackgroundProcessActivity.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

bool isReasoningPart(const JSONValue &element)
{
    const auto type = element[u"type"].string();
    return element.isObject() && type && (*type == u"reasoning" || *type == u"thinking" || *type == u"analysis");
}

QString messageID(const JSONValue &id, const QString &fallbackID)
{
    // A text id is kept even when it is empty; the fallback serves only ids that are neither text
    // nor a number truncatedInteger accepts.
    if (const auto text = id.string())
        return *text;
    if (const auto number = id.number()) {
        if (const auto whole = truncatedInteger(*number))
            return QString::number(*whole);
    }
    return fallbackID;
}

QString reasoningText(const JSONValue &json, const JSONArray &reasoningParts)
{
    // A "display_reasoning" text settles the matter, even an empty one, which leaves the message
    // without reasoning.
    if (const auto shown = json[u"display_reasoning"].string())
        return *shown;
    QStringList candidates;
    QSet<QString> seen;
    const auto add = [&](const QString &candidate) {
        if (!seen.contains(candidate)) {
            seen.insert(candidate);
            candidates.append(candidate);
        }
    };
    // Candidates keep the order in which they are first seen. With "reasoning_content" A and parts
    // A and B, the result is A, a blank line, then B.
    add(json[u"reasoning_content"].string().value_or(json[u"reasoning"].string().value_or(QString())));
    for (const JSONValue &part : reasoningParts) {
        add(part[u"text"].string().value_or(
            part[u"thinking"].string().value_or(part[u"reasoning"].string().value_or(QString()))));
    }
    // Sources without text were added as an empty string, which would leave a stray gap in the
    // joined text.
    candidates.removeAll(QString());
    return candidates.join(u"\n\n");
}

// Inline "image_url" parts of the content whose data URL passes the size and encoding rules.
void appendInlineImages(const JSONValue &content, const QString &id, QList<MessageAttachment> &attachments)
{
    for (const JSONValue &part : content.array()) {
        if (part[u"type"].string() != u"image_url")
            continue;
        const auto url = part[u"image_url"][u"url"].string();
        if (!url)
            continue;
        auto data = MessageAttachment::dataURLBytes(*url);
        if (!data)
            continue;
        // Skips the five characters of "data:" and stops before the first semicolon, so
        // "data:image/png;base64,..." gives "image/png".
        const QString mimeType = url->mid(5, url->indexOf(u';') - 5);
        // Joined, not formatted: an id is server text and may hold "%1".
        const QString name = u"inline-"_s + id + u'-' + QString::number(attachments.size()) + u'.'
            + (mimeType == u"image/png" ? u"png"_s : u"jpg"_s);
        // The number in the name is the list's size before this append: with two attachments
        // already there, the first PNG of message 7 is "inline-7-2.png".
        attachments.append(MessageAttachment(name, mimeType, QStringLiteral("Photo"), std::move(data)));
    }
}

} // namespace

ChatMessage::ChatMessage(QString id, QString role, QString content, QString reasoning, std::optional<QString> toolName,
    std::optional<QString> toolCallID, bool toolFailed, QList<MessageAttachment> attachments,
    std::optional<QString> displayKind, JSONArray toolCalls)
    : id(std::move(id))
    , role(std::move(role))
    , content(std::move(content))
    , reasoning(std::move(reasoning))
    , toolName(std::move(toolName))
    , toolCallID(std::move(toolCallID))
    , toolFailed(toolFailed)
    , attachments(std::move(attachments))
    , displayKind(std::move(displayKind))
    , toolCalls(std::move(toolCalls))
{ }

ChatMessage ChatMessage::fromJson(const JSONValue &json, const QString &fallbackID)
{
    ChatMessage message;
    message.id = messageID(json[u"id"], fallbackID);
    message.role = json[u"role"].string().value_or(QStringLiteral("assistant"));
    message.displayKind = json[u"display_kind"].string();
    message.toolCalls = json[u"tool_calls"].array();

    const JSONValue &source = json[u"display_content"].isNull() ? json[u"content"] : json[u"display_content"];
    JSONArray reasoningParts;
    if (const auto text = source.string()) {
        message.content = *text;
    } else if (source.isArray()) {
        JSONArray otherParts;
        // Reasoning parts are set apart so that they reach the reasoning field and stay out of the
        // shown text.
        for (const JSONValue &part : source.array())
            (isReasoningPart(part) ? reasoningParts : otherParts).append(part);
        message.content = JSONValue(otherParts).textContent();
    }
    message.reasoning = reasoningText(json, reasoningParts);

    message.toolName = json[u"tool_name"].string();
    if (!message.toolName)
        message.toolName = json[u"name"].string();
    message.toolCallID = json[u"tool_call_id"].string();
    const auto status = json[u"status"].string();
    message.toolFailed = json[u"is_error"].boolValue() || status == u"error" || status == u"failed";

    const bool user = message.role == u"user";
    // The background process check has to see the content before references are taken out of it,
    // so it runs ahead of the extraction below.
    if ((!user && message.role != u"assistant") || message.displayKind == u"hidden"
        || BackgroundProcessActivity::parse(message))
        return message;

    if (user) {
        MessageAttachment::Extraction references = MessageAttachment::extractReferences(message.content);
        message.content = std::move(references.text);
        message.attachments = std::move(references.attachments);
    }
    const JSONArray entries = json[u"attachments"].array();
    // Paths found in the text go in first, so an entry that names the same file is not attached
    // twice. Entries repeated within the array are dropped the same way.
    QSet<QString> knownPaths;
    knownPaths.reserve(message.attachments.size() + entries.size());
    message.attachments.reserve(message.attachments.size() + entries.size());
    for (const MessageAttachment &attachment : std::as_const(message.attachments)) {
        if (attachment.path)
            knownPaths.insert(*attachment.path);
    }
    for (const JSONValue &entry : entries) {
        const auto path = entry[u"path"].string();
        if (!entry.isObject() || !path || path->contains(u"://") || knownPaths.contains(*path))
            continue;
        knownPaths.insert(*path);
        auto mimeType = entry[u"mime"].string();
        if (!mimeType)
            mimeType = entry[u"mime_type"].string();
        message.attachments.append(
            MessageAttachment(*path, std::move(mimeType), entry[u"name"].string(), std::nullopt));
    }
    // Inline images are read from "content" even when "display_content" supplied the text. This
    // comes last, as their names count the attachments before them.
    appendInlineImages(json[u"content"], message.id, message.attachments);
    return message;
}

// Worked out anew on each call, so it follows later changes to content or displayKind.
std::optional<AgentHandoff> ChatMessage::handoff() const
{
    return AgentHandoff::message(content, displayKind);
}
