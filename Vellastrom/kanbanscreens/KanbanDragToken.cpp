/*
 * Turns a drag token into JSON bytes and back, so that a drop can tell which connection, board and
 * task a card came from; reading gives a complete token or none.
 */
#include "kanbanscreens/KanbanDragToken.h"

#include "errors/JsonError.h"
#include "model/JSONObject.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

QByteArray KanbanDragToken::toJson() const
{
    return JSONValue(JSONObject{{u"connection"_s, uuidText(connection)}, {u"board"_s, board}, {u"task"_s, task}})
        .toJson();
}

std::optional<KanbanDragToken> KanbanDragToken::fromJson(QByteArrayView json)
{
    JSONValue value;
    try {
        value = JSONValue::parse(json);
    } catch (const JsonError &) {
        return std::nullopt;
    }
    const std::optional<QString> connection = value[u"connection"].string();
    const std::optional<QString> board = value[u"board"].string();
    const std::optional<QString> task = value[u"task"].string();
    // An empty board or task text passes; only the connection is checked further, by parsing it as
    // a UUID.
    if (!connection || !board || !task)
        return std::nullopt;
    const std::optional<QUuid> id = parseUuidText(*connection);
    if (!id)
        return std::nullopt;
    return KanbanDragToken{*id, *board, *task};
}
