#pragma once

#include "model/JSONValue.h"

class QNetworkReply;

// Maps a finished dashboard reply to its JSON value or to the error it stands for: a transport
// failure (NetworkError); a reply that is not HTTP (invalidResponse); an HTML page or a 3xx
// (webLogin); any other non-2xx (server with the status and the body's "detail" or "error" text,
// else "Request failed"); an empty 2xx (null); otherwise the body read as JSON (JsonError when it
// is not JSON).
JSONValue dashboardReplyValue(QNetworkReply &reply);
