#pragma once

#include "model/JSONValue.h"

#include <QStringList>

// The JSON value with the member at the slash-separated path (objects only) set to the value,
// or removed when the value is none. Missing objects along the path are created.
inline JSONValue withMember(const JSONValue &json, const QString &path, const std::optional<JSONValue> &value)
{
    const QStringList keys = path.split(u'/');
    JSONObject object = json.object();
    const QString &key = keys.first();
    if (keys.size() > 1)
        object.insert(key, withMember(json[key], keys.mid(1).join(u'/'), value));
    else if (value)
        object.insert(key, *value);
    else
        object.remove(key);
    return object;
}
