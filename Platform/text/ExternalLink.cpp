/*
 * Sorts links by scheme: web links pass through, mail links are rebuilt by mailLink from an
 * allow-list, and the rest give nothing. An unfamiliar mail field is dropped without needing a
 * rule of its own.
 */
#include "ExternalLink.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The fields a mail link keeps, compared without regard to case.
bool isKeptMailField(const QString &name)
{
    const QString lowered = name.toLower();
    return lowered == u"subject" || lowered == u"cc" || lowered == u"bcc" || lowered == u"body";
}

QUrl mailLink(const QUrl &url)
{
    QStringList kept;
    // The encoded form keeps "%26" inside a value from being taken for a field separator.
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &field : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = field.indexOf(u'=');
        // Names may be percent-encoded too: "%61ttach" is "attach".
        const QString name = QUrl::fromPercentEncoding(field.left(equals < 0 ? field.size() : equals).toUtf8());
        // A field with no "=" or no name is dropped; "Subject=Hi%20you" becomes
        // "subject=Hi%20you", its value still encoded.
        if (equals > 0 && isKeptMailField(name))
            kept.append(name.toLower() + field.mid(equals));
    }
    QUrl mail;
    mail.setScheme(u"mailto"_s);
    mail.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    if (!kept.isEmpty())
        mail.setQuery(kept.join(u'&'), QUrl::TolerantMode);
    return mail;
}

} // namespace

std::optional<QUrl> externalLink(const QString &text)
{
    // Strict parsing rejects malformed text instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"http")
        return url;
    if (scheme == u"mailto")
        return mailLink(url);
    return std::nullopt;
}
