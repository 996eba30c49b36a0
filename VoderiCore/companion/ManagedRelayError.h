#pragma once

#include "errors/Error.h"

#include <QHashFunctions>

// A failure of notification setup through the managed relay. message() is the fixed English text
// shown to the user.
class ManagedRelayError : public Error
{
public:
    enum class Kind { invalidResponse, unavailable, verificationTimedOut, pluginUpdateRequired };

    explicit ManagedRelayError(Kind kind);

    Kind kind() const noexcept { return m_kind; }
    const QString &errorDescription() const noexcept { return message(); }

    friend bool operator==(const ManagedRelayError &a, const ManagedRelayError &b) { return a.m_kind == b.m_kind; }
    friend size_t qHash(const ManagedRelayError &error, size_t seed = 0) { return qHash(int(error.m_kind), seed); }

private:
    Kind m_kind;
};
