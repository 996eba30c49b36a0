#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// One HTTP request as the simulator received it.
struct HttpRequest
{
    QByteArray method;
    // The request target as sent (percent-encoded path and query).
    QByteArray target;
    // The percent-encoded path, without the query.
    QByteArray path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (case-insensitive), or empty.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The decoded path segments, "api/sessions/x%2Fy" giving "api", "sessions", "x/y".
    QStringList pathSegments() const;
};
