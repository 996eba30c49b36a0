/*
 * Turns a finished reply into JSON or an exception through checks in a fixed order, transport
 * first, then status and content type, then body, so that the first one that applies decides the
 * error.
 */
#include "DashboardReply.h"

#include "errors/JsonError.h"
#include "errors/NetworkError.h"
#include "model/VoderiError.h"

#include <QNetworkReply>

namespace {

QString failureMessage(const QByteArray &body)
{
    // An error body need not be JSON. A parse error is swallowed so that the caller still reports
    // the HTTP status, with the fixed text.
    try {
        const JSONValue value = JSONValue::parse(body);
        if (const auto detail = value[u"detail"].string())
            return *detail;
        if (const auto error = value[u"error"].string())
            return *error;
    } catch (const JsonError &) { }
    return QStringLiteral("Request failed");
}

QByteArray mimeType(const QNetworkReply &reply)
{
    const QByteArray contentType = reply.rawHeader("Content-Type");
    const qsizetype parameters = contentType.indexOf(';');
    // "Text/HTML; charset=utf-8" becomes "text/html", so the comparison below can be exact.
    return (parameters < 0 ? contentType : contentType.left(parameters)).trimmed().toLower();
}

} // namespace

JSONValue dashboardReplyValue(QNetworkReply &reply)
{
    if (auto failure = NetworkError::fromReply(reply))
        throw *failure;
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    const int status = statusAttribute.toInt();
    // Tested before the status range, so a 401 that carries an HTML page is a webLogin and not a
    // server error.
    if (mimeType(reply) == "text/html" || (status >= 300 && status <= 399))
        throw VoderiError(VoderiError::Kind::webLogin);
    const QByteArray body = reply.readAll();
    if (status < 200 || status > 299)
        throw VoderiError::server(status, failureMessage(body));
    if (body.isEmpty())
        return {};
    return JSONValue::parse(body);
}
