/*
 * Builds the keyring error text, with or without detail.
 */
#include "KeychainError.h"

namespace {

QString textFor(const QString &detail)
{
    if (detail.isEmpty())
        return QStringLiteral("The keyring reported an error.");
    return QStringLiteral("The keyring reported an error: ") + detail;
}

} // namespace

KeychainError::KeychainError(std::optional<int> status, QString detail)
    : Error(textFor(detail))
    , m_status(status)
    , m_detail(std::move(detail))
{ }
