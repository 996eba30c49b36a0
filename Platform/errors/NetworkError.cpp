/*
 * Maps Qt's reply errors to a small set of transport failures, each with a fixed user-facing text.
 * fromReply picks the code, and the constructor turns it into the message through textFor.
 */
#include "NetworkError.h"

#include <QNetworkReply>

namespace {

QString textFor(NetworkError::Code code)
{
    switch (code) {
    case NetworkError::Code::timedOut:
        return QStringLiteral("The request timed out.");
    case NetworkError::Code::cannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case NetworkError::Code::cannotFindHost:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case NetworkError::Code::networkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case NetworkError::Code::secureConnectionFailed:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    case NetworkError::Code::badURL:
        return QStringLiteral("The server URL is not supported.");
    // Leaves the switch for the general text below. Without a default label, the compiler can warn
    // when a new code has no text.
    case NetworkError::Code::unknown:
        break;
    }
    return QStringLiteral("The network request failed.");
}

} // namespace

NetworkError::NetworkError(Code code)
    : Error(textFor(code))
    , m_code(code)
{ }

std::optional<NetworkError> NetworkError::fromReply(const QNetworkReply &reply)
{
    // Valid only once an HTTP status line has arrived; consulted after the switch, for errors it
    // does not name.
    const auto status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The errors named here count as transport failures even if a status was received: a
    // connection closed by the server halfway through a 200 response gives networkConnectionLost.
    switch (reply.error()) {
    case QNetworkReply::NoError:
        return std::nullopt;
    case QNetworkReply::TimeoutError:
    // A transfer time-out aborts the reply; an abort by us is reported as cancellation instead.
    case QNetworkReply::OperationCanceledError:
        return NetworkError(Code::timedOut);
    case QNetworkReply::ConnectionRefusedError:
        return NetworkError(Code::cannotConnectToHost);
    case QNetworkReply::HostNotFoundError:
        return NetworkError(Code::cannotFindHost);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return NetworkError(Code::networkConnectionLost);
    case QNetworkReply::SslHandshakeFailedError:
        return NetworkError(Code::secureConnectionFailed);
    case QNetworkReply::ProtocolUnknownError:
        return NetworkError(Code::badURL);
    // HTTP errors come this way too. A 404 sets ContentNotFoundError and has a valid status, so
    // the result is none; an unlisted error without a status becomes unknown.
    default:
        break;
    }
    // An HTTP error status is a reply, not a transport failure: the caller maps it.
    if (status.isValid())
        return std::nullopt;
    return NetworkError(Code::unknown);
}
