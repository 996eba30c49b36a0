#include "botscreens/NewBotName.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiNameCharacter(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

} // namespace

QString NewBotName::normalized(const QString &typed)
{
    return typed.trimmed().toLower();
}

bool NewBotName::isValid(const QString &typed, const QList<AgentProfile> &profiles)
{
    const QString name = normalized(typed);
    if (name.isEmpty() || name == u"default"_s || name == u"voderi"_s)
        return false;
    // Every character must be ASCII, so each is one UTF-16 unit and the first must be a letter.
    if (!isAsciiLetter(name.front()) || !std::all_of(name.begin(), name.end(), isAsciiNameCharacter))
        return false;
    return std::none_of(
        profiles.begin(), profiles.end(), [&](const AgentProfile &profile) { return profile.id == name; });
}
