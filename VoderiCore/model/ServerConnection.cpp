/*
 * Builds request URLs from the base URL the user entered and converts a connection to and from its
 * stored record. Both endpoint overloads check the base first, append to its path, and leave the
 * query, the fragment and a last validity test to finished(). The base is checked on each call and
 * not when the record is loaded, so an unusable one shows up only when a request is built.
 */
#include "ServerConnection.h"

#include "StoredRecord.h"
#include "VoderiError.h"
#include "text/UuidText.h"

namespace {

[[noreturn]] void invalidURL()
{
    throw VoderiError(VoderiError::Kind::invalidURL);
}

QString trimmedSlashes(QString text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Only the ends are trimmed: "//a/b/" gives "a/b", and text made of slashes alone gives an
    // empty string.
    while (start < end && text[start] == u'/')
        ++start;
    while (end > start && text[end - 1] == u'/')
        --end;
    return text.mid(start, end - start);
}

QString encoded(const QString &text)
{
    // The unreserved set stays; every other UTF-8 byte becomes %XX with upper-case digits.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QUrl checkedBase(const QString &serverURL)
{
    const QUrl url(serverURL.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        invalidURL();
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        invalidURL();
    if (url.host().isEmpty())
        invalidURL();
    // finished() replaces the query and clears the fragment, so a base that has either is refused
    // here instead of losing it silently.
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment())
        invalidURL();
    return url;
}

QString encodedQuery(const QueryItems &items)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const auto &item : items)
        parts.append(item.value ? encoded(item.name) + u'=' + encoded(*item.value) : encoded(item.name));
    // A present but empty value keeps its "=": the item "a" is written "a=" with an empty value
    // and "a" with none.
    return parts.join(u'&');
}

QUrl finished(QUrl url, const QueryItems &query)
{
    // A null string removes the query altogether, so no bare "?" is left at the end.
    url.setQuery(query.isEmpty() ? QString() : encodedQuery(query), QUrl::StrictMode);
    url.setFragment(QString());
    if (!url.isValid())
        invalidURL();
    return url;
}

} // namespace

QUrl ServerConnection::endpoint(const QString &path, const QueryItems &query) const
{
    QUrl url = checkedBase(serverURL);
    QStringList parts;
    for (QString part : {trimmedSlashes(url.path(QUrl::FullyDecoded)), trimmedSlashes(path)}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    url.setPath(u'/' + parts.join(u'/'), QUrl::DecodedMode);
    return finished(std::move(url), query);
}

QUrl ServerConnection::endpoint(const QStringList &components, const QueryItems &query) const
{
    QUrl url = endpoint(QString());
    QStringList segments;
    // The base path is read in encoded form because setPath() below takes the joined text as
    // already encoded.
    if (const QString base = trimmedSlashes(url.path(QUrl::FullyEncoded)); !base.isEmpty())
        segments.append(base);
    for (const QString &component : components) {
        // Percent-encoding leaves dots as they are, so it would not neutralise these two.
        if (component == u"." || component == u"..")
            invalidURL();
        if (!component.isEmpty())
            segments.append(encoded(component));
    }
    url.setPath(u'/' + segments.join(u'/'), QUrl::StrictMode);
    return finished(std::move(url), query);
}

JSONValue ServerConnection::toJson() const
{
    return JSONObject{
        {QStringLiteral("id"), uuidText(id)}, {QStringLiteral("name"), name}, {QStringLiteral("serverURL"), serverURL}};
}

ServerConnection ServerConnection::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"connection");
    const auto id = parseUuidText(record.requiredString(u"id"));
    if (!id)
        record.fail(u"id");
    return ServerConnection{*id, record.requiredString(u"name"), record.requiredString(u"serverURL")};
}
