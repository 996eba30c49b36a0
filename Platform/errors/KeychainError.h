#pragma once

#include "Error.h"

#include <optional>

// A keyring operation that failed, with the keyring layer's status code when there is one.
class KeychainError : public Error
{
public:
    static constexpr int itemNotFound = -25300;
    static constexpr int duplicateItem = -25299;

    explicit KeychainError(std::optional<int> status, QString detail = {});

    std::optional<int> status() const noexcept { return m_status; }

private:
    std::optional<int> m_status;
};
