#pragma once

#include "model/JSONValue.h"

#include <QDateTime>

#include <optional>

// What the notification service last did with a push: when it finished, its result
// ("decrypted", "verified_without_preview", "failed" or "expired") and the keyring status that
// made opening fail. Stored as JSON with the keys "date" (seconds since 2001-01-01 UTC), "result"
// and, when there is a status, "keychainStatus".
struct ExtensionDiagnostic
{
    static constexpr char decrypted[] = "decrypted";
    static constexpr char verifiedWithoutPreview[] = "verified_without_preview";
    static constexpr char failed[] = "failed";
    static constexpr char expired[] = "expired";

    QDateTime date;
    QString result;
    std::optional<qint32> keychainStatus;

    // Throws JsonError for a missing key, a value of the wrong kind or a status that is not a
    // 32-bit whole number.
    static ExtensionDiagnostic fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const ExtensionDiagnostic &, const ExtensionDiagnostic &) = default;
};
