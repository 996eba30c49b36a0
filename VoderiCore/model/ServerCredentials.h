#pragma once

#include "JSONValue.h"

// What the client signs in with for one connection. The fields the method does not use are kept
// unchanged (normally empty).
struct ServerCredentials
{
    enum class Method { password, token };

    Method method = Method::password;
    QString username;
    QString password;
    QString token;

    static QString methodText(Method method);
    // Exactly "password" or "token".
    static std::optional<Method> methodFromText(QStringView text);

    // Stored record: "method", "username", "password", "token"; all required. It holds secrets
    // and is kept only in the keyring.
    JSONValue toJson() const;
    static ServerCredentials fromJson(const JSONValue &json);

    friend bool operator==(const ServerCredentials &, const ServerCredentials &) = default;
};
