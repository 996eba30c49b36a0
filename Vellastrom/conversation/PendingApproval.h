#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class JSONValue;

// An action of the running turn that waits for the user's approval.
struct PendingApproval
{
    // The server's id of the request; an approval without one is shown but cannot be answered.
    std::optional<QString> requestID;
    QString command;
    QString description;
    // The answers the server accepts, in its order.
    QStringList choices;

    // From the data of an "approval.request" event: "description", else "reason", else a fixed
    // text; only the string elements of "choices".
    static PendingApproval fromEvent(const JSONValue &json);

    // {requestID (absent when none), command, description, choices} for the views.
    QVariantMap toVariant() const;

    friend bool operator==(const PendingApproval &, const PendingApproval &) = default;
};
