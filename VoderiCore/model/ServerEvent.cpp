/*
 * Parses an event's payload on demand and turns a parse failure into null.
 */
#include "ServerEvent.h"

#include "errors/JsonError.h"

JSONValue ServerEvent::json() const
{
    try {
        return JSONValue::parse(data.toUtf8());
    } catch (const JsonError &) {
        return {};
    }
}
