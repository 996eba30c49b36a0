/*
 * Turns the bytes of an update feed into one release entry, or throws. The fields are taken one
 * after another, and the first that is missing or malformed ends the parse through the one shared
 * UpdateError, so a caller gets a complete entry or none.
 */
#include "UpdateFeedEntry.h"

#include "UpdateError.h"
#include "text/StrictBase64.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype signatureSize = 64;

[[noreturn]] void invalidFeed()
{
    throw UpdateError(u"The update information could not be read."_s);
}

QString requiredText(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        invalidFeed();
    return value.toString();
}

} // namespace

UpdateFeedEntry UpdateFeedEntry::fromJson(const QByteArray &document)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    if (parseError.error != QJsonParseError::NoError || !json.isObject())
        invalidFeed();
    const QJsonObject object = json.object();

    UpdateFeedEntry entry;
    entry.versionText = requiredText(object, "version"_L1);
    qsizetype suffixIndex = 0;
    entry.version = QVersionNumber::fromString(entry.versionText, &suffixIndex);
    // The parser stops at the first character that is not part of a number: "1.2.0-beta" gives
    // 1.2.0 with suffixIndex 5 of 10 characters and is refused, while "1.2.0" ends at 5 of 5.
    if (entry.version.isNull() || suffixIndex != entry.versionText.size())
        invalidFeed();

    const QJsonValue notes = object.value("release_notes"_L1);
    // Notes may be absent or null and then become an empty string; a number or an object is
    // refused.
    if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
        invalidFeed();
    entry.releaseNotes = notes.toString();

    entry.downloadUrl = QUrl(requiredText(object, "url"_L1), QUrl::StrictMode);
    const QString scheme = entry.downloadUrl.scheme();
    if (!entry.downloadUrl.isValid() || entry.downloadUrl.host().isEmpty()
        || (scheme != "https"_L1 && scheme != "http"_L1))
        invalidFeed();

    const QJsonValue size = object.value("size"_L1);
    // For a fraction toInteger() gives 0, so 1.5 is compared with 0 and refused.
    if (!size.isDouble() || size.toDouble() < 1 || size.toDouble() != double(size.toInteger()))
        invalidFeed();
    entry.size = size.toInteger();

    const auto signature = decodeStrictBase64(requiredText(object, "ed25519_signature"_L1).toLatin1());
    // The length is that of the decoded bytes, not of the Base64 text.
    if (!signature || signature->size() != signatureSize)
        invalidFeed();
    entry.signature = *signature;
    return entry;
}
