/*
 * Builds HTTP responses and writes them out as HTTP/1.1 bytes. The factories set the status and,
 * where needed, one header and the body; withHeader() changes the object in place and returns it,
 * so calls can be chained up to serialized().
 */
#include "HttpResponse.h"

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 422:
        return "Unprocessable Entity";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    // Other codes get a filler, so 418 goes out as "HTTP/1.1 418 Status"; clients go by the
    // number.
    default:
        return "Status";
    }
}

} // namespace

HttpResponse HttpResponse::json(int status, QByteArray body)
{
    return text(status, "application/json", std::move(body));
}

HttpResponse HttpResponse::text(int status, QByteArray contentType, QByteArray body)
{
    HttpResponse response;
    response.status = status;
    response.headers.append({"Content-Type", std::move(contentType)});
    response.body = std::move(body);
    return response;
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse response;
    response.status = status;
    return response;
}

HttpResponse HttpResponse::redirect(int status, QByteArray location)
{
    HttpResponse response;
    response.status = status;
    response.headers.append({"Location", std::move(location)});
    return response;
}

HttpResponse &HttpResponse::withHeader(QByteArray name, QByteArray value)
{
    // Adds without replacing, so a repeated name gives several lines, as several Set-Cookie
    // headers need.
    headers.append({std::move(name), std::move(value)});
    return *this;
}

QByteArray HttpResponse::serialized() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &header : headers)
        out += header.first + ": " + header.second + "\r\n";
    // The length is counted from the body in bytes, 5 for "hello", so callers need not add this
    // header. The empty line ends the headers.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}
