#pragma once

#include "Error.h"

#include <optional>

// A keyring operation that failed: the keyring's own words for it, and the keyring layer's status
// code when there is one (for logs and decisions; it means nothing to a user).
class KeychainError : public Error
{
public:
    static constexpr int itemNotFound = -25300;
    static constexpr int duplicateItem = -25299;
    // The keyring service is missing or cannot be reached.
    static constexpr int notAvailable = -25291;
    // The keyring is locked or refused access.
    static constexpr int authFailed = -25293;
    // The user dismissed the keyring's prompt.
    static constexpr int userCanceled = -128;
    static constexpr int unimplemented = -4;
    static constexpr int ioError = -36;

    explicit KeychainError(std::optional<int> status, QString detail = {});

    std::optional<int> status() const noexcept { return m_status; }
    // What the keyring said; empty when it said nothing.
    const QString &detail() const noexcept { return m_detail; }

private:
    std::optional<int> m_status;
    QString m_detail;
};
