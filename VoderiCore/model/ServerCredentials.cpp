/*
 * Converts sign-in credentials to and from their stored record, with the method written as text.
 * The fields the method does not use are written too, because fromJson requires all four.
 */
#include "ServerCredentials.h"

#include "StoredRecord.h"

QString ServerCredentials::methodText(Method method)
{
    return method == Method::token ? QStringLiteral("token") : QStringLiteral("password");
}

std::optional<ServerCredentials::Method> ServerCredentials::methodFromText(QStringView text)
{
    if (text == u"password")
        return Method::password;
    if (text == u"token")
        return Method::token;
    return std::nullopt;
}

JSONValue ServerCredentials::toJson() const
{
    return JSONObject{{QStringLiteral("method"), methodText(method)}, {QStringLiteral("username"), username},
        {QStringLiteral("password"), password}, {QStringLiteral("token"), token}};
}

ServerCredentials ServerCredentials::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"credentials");
    const auto method = methodFromText(record.requiredString(u"method"));
    if (!method)
        record.fail(u"method");
    // Empty strings pass, whichever method is chosen; a missing key or a value that is not a
    // string throws JsonError.
    return ServerCredentials{*method, record.requiredString(u"username"), record.requiredString(u"password"),
        record.requiredString(u"token")};
}
