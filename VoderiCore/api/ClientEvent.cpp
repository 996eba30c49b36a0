/*
 * Rewrites a gateway event for the client in three steps: it copies the payload, adds the run id,
 * then renames the type and adds the members that go with the new name. The payload is turned into
 * text last, so that the event's data contains all of these changes.
 */
#include "ClientEvent.h"

namespace {

// Copies a member under another name; an absent source removes the target.
void copyMember(JSONObject &payload, QStringView from, const QString &to)
{
    if (payload.contains(from))
        payload.insert(to, payload.value(from));
    else
        payload.remove(to);
}

QString renamed(const QString &type, JSONObject &payload)
{
    if (type == u"message.delta") {
        // Only a "text" that is present and null marks a boundary; a delta without any "text"
        // stays a delta.
        const bool boundary = payload.contains(u"text") && payload.value(u"text").isNull();
        copyMember(payload, u"text", QStringLiteral("delta"));
        return boundary ? QStringLiteral("assistant.boundary") : QStringLiteral("assistant.delta");
    }
    if (type == u"message.interim")
        return QStringLiteral("assistant.interim");
    if (type == u"message.complete") {
        copyMember(payload, u"text", QStringLiteral("content"));
        return QStringLiteral("assistant.completed");
    }
    if (type == u"thinking.delta" || type == u"reasoning.delta")
        return QStringLiteral("assistant.reasoning.delta");
    if (type == u"status.update")
        return QStringLiteral("assistant.status");
    if (type == u"tool.start" || type == u"tool.complete" || type == u"tool.failed") {
        copyMember(payload, u"name", QStringLiteral("tool_name"));
        // An "id" wins over "tool_id" and is copied onto itself. With only "tool_id": "a1", the
        // payload gets "id": "a1"; with neither, it has no "id".
        copyMember(payload, payload.contains(u"id") ? u"id" : u"tool_id", QStringLiteral("id"));
        if (type == u"tool.start")
            return QStringLiteral("tool.started");
        return type == u"tool.complete" ? QStringLiteral("tool.completed") : QStringLiteral("tool.failed");
    }
    // A type without a rule keeps its name and its payload.
    return type;
}

} // namespace

ClientEvent ClientEvent::fromGateway(const JSONValue &element, const QString &runID)
{
    ClientEvent result;
    result.gatewayType = element[u"type"].string().value_or(QString());
    result.payload = element[u"payload"].object();
    // Replaces any "run_id" the gateway sent.
    result.payload.insert(QStringLiteral("run_id"), runID);
    const QString name = renamed(result.gatewayType, result.payload);
    result.event = ServerEvent{name, QString::fromUtf8(JSONValue(result.payload).toJson())};
    return result;
}
