/*
 * Maps each archive scope to its query text and back; both functions must use the same words for a
 * scope to survive the round trip.
 */
#include "SessionArchiveScope.h"

QString sessionArchiveScopeText(SessionArchiveScope scope)
{
    switch (scope) {
    case SessionArchiveScope::exclude:
        return QStringLiteral("exclude");
    case SessionArchiveScope::include:
        return QStringLiteral("include");
    case SessionArchiveScope::only:
        return QStringLiteral("only");
    }
    // Reached only by a value outside the three cases.
    return {};
}

std::optional<SessionArchiveScope> sessionArchiveScopeFromText(QStringView text)
{
    if (text == u"exclude")
        return SessionArchiveScope::exclude;
    if (text == u"include")
        return SessionArchiveScope::include;
    if (text == u"only")
        return SessionArchiveScope::only;
    return std::nullopt;
}
