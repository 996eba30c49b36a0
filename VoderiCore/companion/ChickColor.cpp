/*
 * Turns an avatar colour into its stored JSON form and back.
 */
#include "ChickColor.h"

#include "RecordFields.h"

#include <limits>

using namespace Qt::StringLiterals;

ChickColor ChickColor::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"chick colour");
    const qint64 value = requiredInteger(record, u"rgb");
    if (value < 0 || value > std::numeric_limits<quint32>::max())
        record.fail(u"rgb");
    ChickColor color;
    // Set directly because the constructor would cut a value such as 0x1FFFFFF down to 0xFFFFFF.
    color.rgb = quint32(value);
    return color;
}

JSONValue ChickColor::toJson() const
{
    return JSONObject{{u"rgb"_s, qint64(rgb)}};
}
