#pragma once

#include "gateway/SimGateway.h"
#include "gateway/SimGatewayConnection.h"

#include <QTimer>

// A gateway method answering as a data table names it: "silence" (no reply; the client's request
// times out), "drop" (the connection ends without a close frame), "error <code>" (a JSON-RPC error
// with the message "Refused"), or the JSON text of the result.
inline SimMethod scriptedMethod(const QString &answer)
{
    return [answer](const SimRequest &, SimGatewayConnection &connection) {
        if (answer == u"silence")
            return SimReply::silence();
        if (answer == u"drop") {
            // After the request has been taken, as a server that dies while working on it.
            QTimer::singleShot(0, &connection, [&connection] { connection.drop(); });
            return SimReply::silence();
        }
        if (answer.startsWith(u"error "))
            return SimReply::failure(answer.mid(6).toLongLong(), QStringLiteral("Refused"));
        return SimReply::success(JSONValue::parse(answer.toUtf8()));
    };
}
