#pragma once

#include "errors/JsonError.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "model/JSONValue.h"

// Replies and request bodies of the simulator's plugin routes.

inline HttpResponse jsonReply(const JSONValue &value, int status = 200)
{
    return HttpResponse::json(status, value.toJson());
}

// An error status with {"detail": text}, as the dashboard writes its errors.
inline HttpResponse detailReply(int status, const QString &detail)
{
    return jsonReply(JSONObject{{QStringLiteral("detail"), detail}}, status);
}

// The request's JSON body; null when it is empty or not JSON.
inline JSONValue requestJson(const HttpRequest &request)
{
    try {
        return JSONValue::parse(request.body);
    } catch (const JsonError &) {
        return {};
    }
}
