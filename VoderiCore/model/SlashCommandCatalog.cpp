/*
 * Builds the command catalog from a server reply and the client's tables, then answers queries on
 * it. fromJson fills the aliases, the subcommand rules and the items, with server data ahead of
 * the client's additions. resolve follows an alias, requires a listed and available target,
 * applies the subcommand rule and parses the result again, while suggestions filters and sorts the
 * same items. Lookups here use names with their "/", which SlashCommand::name lacks.
 */
#include "SlashCommandCatalog.h"

#include "SlashCommandTables.h"
#include "UnicodeCase.h"
#include "VoderiError.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void unavailable()
{
    throw VoderiError(VoderiError::Kind::commandUnavailable);
}

// Whether a command the server lists cannot run here: the client's tables first, then the
// server's desktop category, of which only "advanced" runs.
bool isUnavailable(const QString &name, const JSONValue &commands)
{
    // This table is asked first, so "/model" stays available even if the server gives it a
    // category other than "advanced".
    if (SlashCommandTables::desktopAvailableCommands().contains(name))
        return false;
    if (SlashCommandTables::desktopUnavailableCommands().contains(name))
        return true;
    const auto category = commands[name][u"desktop"].string();
    // A command without a category, or with one that is not a string, counts as available.
    return category && *category != u"advanced";
}

// The first word of the text, split at white space; empty when there is none.
QString firstWord(const QString &text)
{
    const QStringView view(text);
    qsizetype start = 0;
    while (start < view.size() && view[start].isSpace())
        ++start;
    qsizetype end = start;
    while (end < view.size() && !view[end].isSpace())
        ++end;
    return view.sliced(start, end - start).toString();
}

// Canonically equivalent names compare equal; others by code point, not by UTF-16 unit.
QList<uint> orderKey(const QString &name)
{
    // UTF-16 order would put U+10000, stored as D800 DC00, before U+FFFD; code points order them
    // the other way round.
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

SlashCommandCatalog SlashCommandCatalog::fromJson(const JSONValue &json)
{
    if (json.object().isEmpty() || !json[u"pairs"].isArray())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    SlashCommandCatalog catalog;

    for (const auto &member : json[u"canon"].object()) {
        if (const auto target = member.value.string())
            catalog.m_canonical.insert(member.key, *target);
    }
    // Built-in aliases only fill gaps: if the server maps "/reset" itself, its target is kept and
    // "/new" is not used.
    for (const auto &[key, target] : SlashCommandTables::builtInCommandAliases()) {
        if (!catalog.m_canonical.contains(key))
            catalog.m_canonical.insert(key, target);
    }

    const JSONValue &commands = json[u"commands"];
    for (const auto &member : commands.object()) {
        const JSONValue &allowed = member.value[u"desktop_subcommands"];
        if (!allowed.isArray())
            continue;
        QStringList words;
        for (const JSONValue &word : allowed.array()) {
            if (const auto text = word.string())
                words.append(*text);
        }
        // An array without strings still stores an empty list, which makes resolve refuse the
        // command; a command without an array gets no entry and its argument is not restricted.
        catalog.m_subcommands.insert(member.key, words);
    }

    if (const auto warning = json[u"warning"].string(); warning && !warning->isEmpty())
        catalog.m_warning = *warning;

    QSet<QString> seen;
    for (const JSONValue &pair : json[u"pairs"].array()) {
        const JSONArray elements = pair.array();
        if (elements.size() < 2)
            continue;
        const auto name = elements[0].string();
        const auto description = elements[1].string();
        if (!name || !name->startsWith(u'/') || !description || seen.contains(*name))
            continue;
        // A name is recorded only after its pair passes every check, so a malformed pair does not
        // block a later good one with the same name.
        seen.insert(*name);
        catalog.m_items.append(Item{*name, *description, isUnavailable(*name, commands)});
    }
    for (const auto &[name, description] : SlashCommandTables::desktopCommandItems()) {
        if (!seen.contains(name))
            catalog.m_items.append(Item{name, description, false});
    }
    return catalog;
}

SlashCommand SlashCommandCatalog::resolve(const SlashCommand &command) const
{
    const QString key = u"/"_s + command.name;
    // One lookup: a target is not looked up again.
    const QString target = m_canonical.value(key, key);
    // With the built-in alias in force, "/reset" looks for the item "/new" here; the item "/reset"
    // plays no part.
    const auto item = std::find_if(
        m_items.cbegin(), m_items.cend(), [&](const Item &candidate) { return candidate.name == target; });
    if (item == m_items.cend() || item->unavailable)
        unavailable();
    if (const auto allowed = m_subcommands.constFind(target); allowed != m_subcommands.cend()) {
        // A command without an argument is looked up as the empty word, so a list such as "on",
        // "off" refuses it.
        if (!allowed->contains(lowercased(firstWord(command.argument))))
            unavailable();
    }
    const QString text = command.argument.isEmpty() ? target : target + u' ' + command.argument;
    // A target may hold more than one word: target "/a b" with argument "c" becomes the command
    // "a" with argument "b c". Parsing also lower-cases the command word.
    const auto resolved = SlashCommand::parse(text);
    if (!resolved)
        throw VoderiError(VoderiError::Kind::invalidResponse);
    return *resolved;
}

QList<SlashCommandCatalog::Item> SlashCommandCatalog::suggestions(const QString &text) const
{
    const QString query = lowercased(text.trimmed());
    // White space inside the text means an argument has begun: "/mo" can match "/model", but
    // "/model x" gives nothing.
    if (!query.startsWith(u'/') || std::any_of(query.cbegin(), query.cend(), [](QChar c) { return c.isSpace(); }))
        return {};
    QList<std::pair<QList<uint>, Item>> matches;
    for (const Item &item : m_items) {
        if (!item.unavailable && item.name.startsWith(query))
            matches.append({orderKey(item.name), item});
    }
    // The sort keys are computed once per match, before sorting. Names with equal keys keep their
    // catalog order because the sort is stable.
    std::stable_sort(matches.begin(), matches.end(), [](const auto &a, const auto &b) {
        const bool aFirst = a.second.name == u"/reload-mcp";
        const bool bFirst = b.second.name == u"/reload-mcp";
        if (aFirst != bFirst)
            return aFirst;
        return a.first < b.first;
    });
    QList<Item> ordered;
    ordered.reserve(matches.size());
    for (auto &match : matches)
        ordered.append(std::move(match.second));
    return ordered;
}
