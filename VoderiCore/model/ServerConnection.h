#pragma once

#include "JSONValue.h"
#include "QueryItem.h"

#include <QStringList>
#include <QUrl>
#include <QUuid>

// One Voderi server that the user added, and the one builder of its request URLs.
struct ServerConnection
{
    QUuid id;
    QString name;
    // The base URL exactly as entered.
    QString serverURL;

    // A URL under the server's base path. The path's leading and trailing slashes are trimmed;
    // characters not allowed in a path are percent-encoded, so a "?" or "#" in it never starts a
    // query or fragment. Throws VoderiError invalidURL for an unusable base URL.
    QUrl endpoint(const QString &path, const QueryItems &query = {}) const;
    // A URL whose path segments come from data: each component is percent-encoded on its own, so
    // a "/" or "?" inside one cannot change the path. A component that is exactly "." or ".."
    // would climb the path and is refused with invalidURL; empty components vanish.
    QUrl endpoint(const QStringList &components, const QueryItems &query = {}) const;

    // Stored record: "id" (upper-case UUID text), "name", "serverURL"; all required.
    JSONValue toJson() const;
    static ServerConnection fromJson(const JSONValue &json);

    friend bool operator==(const ServerConnection &, const ServerConnection &) = default;
};
