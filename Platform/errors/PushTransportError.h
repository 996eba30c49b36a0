#pragma once

#include "Error.h"

// Registering for pushes failed: no push service is installed, or it refused the registration
// (with its reason, when it gave one).
class PushTransportError : public Error
{
public:
    enum class Kind { noDistributor, refused };

    PushTransportError(Kind kind, QString detail = {});

    Kind kind() const noexcept { return m_kind; }
    const QString &detail() const noexcept { return m_detail; }

private:
    Kind m_kind;
    QString m_detail;
};
