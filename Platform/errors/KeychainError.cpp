#include "KeychainError.h"

namespace {

QString keychainText(std::optional<int> status, const QString &detail)
{
    QString text = status ? QStringLiteral("The keyring reported an error (%1).").arg(*status)
                          : QStringLiteral("The keyring reported an error.");
    if (!detail.isEmpty())
        text += u' ' + detail;
    return text;
}

} // namespace

KeychainError::KeychainError(std::optional<int> status, QString detail)
    : Error(keychainText(status, detail))
    , m_status(status)
{ }
