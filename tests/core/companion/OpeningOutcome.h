#pragma once

#include "errors/CryptoError.h"
#include "errors/JsonError.h"
#include "text/StrictBase64.h"

#include <QList>
#include <QString>

// How opening a push or a relay challenge ended, for the tables that list what each case does.
namespace Outcome {
inline constexpr char opens[] = "opens";
inline constexpr char refused[] = "refused";
inline constexpr char cryptoError[] = "CryptoError";
inline constexpr char jsonError[] = "JsonError";
} // namespace Outcome

struct OpeningOutcome
{
    QString name;
    QString message;
};

// Runs the opening: "refused" is the given refusal only; a refusal of another kind is named apart.
template <typename Refusal, typename Open> OpeningOutcome openingOutcome(const Refusal &refusal, Open open)
{
    try {
        open();
        return {QString::fromLatin1(Outcome::opens), {}};
    } catch (const Refusal &error) {
        return {error == refusal ? QString::fromLatin1(Outcome::refused) : QStringLiteral("another refusal"),
            error.message()};
    } catch (const CryptoError &error) {
        return {QString::fromLatin1(Outcome::cryptoError), error.message()};
    } catch (const JsonError &error) {
        return {QString::fromLatin1(Outcome::jsonError), error.message()};
    }
}

// Whether the text shows any of the secrets, raw, in hexadecimal or in base64.
inline bool revealsAny(const QString &text, const QList<QByteArray> &secrets)
{
    for (const QByteArray &secret : secrets) {
        if (text.toUtf8().contains(secret) || text.contains(QString::fromLatin1(secret.toHex()), Qt::CaseInsensitive)
            || text.contains(QString::fromLatin1(base64Text(secret))))
            return true;
    }
    return false;
}
