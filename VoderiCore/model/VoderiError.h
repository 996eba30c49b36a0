#pragma once

#include "errors/Error.h"

// The core's one user-facing error for everything that goes wrong between the client and a
// Voderi server. message() is the fixed English text shown to the user unchanged.
class VoderiError : public Error
{
public:
    enum class Kind {
        server,
        invalidURL,
        invalidProfile,
        missingKey,
        unsupportedServer,
        invalidResponse,
        disconnected,
        webLogin,
        sessionMissing,
        sessionEditUnavailable,
        secureInputUnavailable,
        submissionUncertain,
        activityUnavailable,
        sessionBusy,
        steeringRejected,
        steeringUnavailable,
        steeringUncertain,
        commandUnavailable,
        commandUncertain,
        commandAliasLoop,
    };

    // A fixed case; use server() for the server case.
    explicit VoderiError(Kind kind);
    // An error reported by the server: an HTTP status or a gateway error code, and its message.
    static VoderiError server(qint64 code, QString message);

    Kind kind() const noexcept { return m_kind; }
    // The server case's code and message; 0 and empty for the fixed cases.
    qint64 code() const noexcept { return m_code; }
    const QString &serverMessage() const noexcept { return m_serverMessage; }
    const QString &errorDescription() const noexcept { return message(); }

    bool is(Kind kind) const noexcept { return m_kind == kind; }
    bool isServer(qint64 code) const noexcept { return m_kind == Kind::server && m_code == code; }

    friend bool operator==(const VoderiError &a, const VoderiError &b);

private:
    VoderiError(qint64 code, QString message);

    Kind m_kind;
    qint64 m_code = 0;
    QString m_serverMessage;
};

// Throws VoderiError invalidResponse: the reply has a shape the server never sends.
[[noreturn]] void throwInvalidResponse();
