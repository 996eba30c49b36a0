#include "transcript/TranscriptPatch.h"

#include "transcript/JsonObjectWriter.h"

QByteArray TranscriptPatch::toJson() const
{
    QByteArray out;
    JsonObjectWriter object(out);
    object.string("session", session);
    object.integer("revision", revision);
    object.integer("sent", sent);
    object.boolean("loading", loading);
    if (order)
        object.strings("order", *order);
    object.array("changed", changed);
    object.end();
    return out;
}
