#pragma once

#include "Error.h"

#include <optional>

class QNetworkReply;

// A transport failure of an HTTP request: the request did not produce a reply to map.
class NetworkError : public Error
{
public:
    enum class Code {
        timedOut,
        cannotConnectToHost,
        cannotFindHost,
        networkConnectionLost,
        secureConnectionFailed,
        badURL,
        unknown,
    };

    explicit NetworkError(Code code);

    // The transport failure of a finished reply, or none when the reply reached the server and
    // came back with an HTTP response (whatever its status).
    static std::optional<NetworkError> fromReply(const QNetworkReply &reply);

    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};
