#include "KeychainError.h"

namespace {

QString keychainText(const QString &detail)
{
    if (detail.isEmpty())
        return QStringLiteral("The keyring reported an error.");
    return QStringLiteral("The keyring reported an error: ") + detail;
}

} // namespace

KeychainError::KeychainError(std::optional<int> status, QString detail)
    : Error(keychainText(detail))
    , m_status(status)
    , m_detail(std::move(detail))
{ }
