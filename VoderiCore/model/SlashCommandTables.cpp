/*
 * Holds the fixed command tables as function-local statics, each built on the first call and then
 * handed out by reference. This keeps them usable from other static initialisers, whatever the
 * order of those.
 */
#include "SlashCommandTables.h"

using namespace Qt::StringLiterals;

namespace SlashCommandTables {

const QStringList &busyAllowedCommands()
{
    // These are compared with SlashCommand::name, so an entry written with "/" would not match.
    static const QStringList names{u"help"_s, u"commands"_s, u"status"_s, u"context"_s, u"tools"_s, u"usage"_s,
        u"history"_s, u"stop"_s, u"steer"_s, u"s"_s};
    return names;
}

const QList<std::pair<QString, QString>> &builtInCommandAliases()
{
    // Both targets are also in desktopCommandItems(), so these aliases resolve even when the
    // server lists neither.
    static const QList<std::pair<QString, QString>> aliases{{u"/commands"_s, u"/help"_s}, {u"/reset"_s, u"/new"_s}};
    return aliases;
}

const QStringList &desktopAvailableCommands()
{
    static const QStringList names{u"/reload-mcp"_s, u"/restart"_s, u"/help"_s, u"/commands"_s, u"/new"_s, u"/reset"_s,
        u"/model"_s, u"/title"_s, u"/stop"_s, u"/steer"_s, u"/s"_s, u"/status"_s};
    return names;
}

const QStringList &desktopUnavailableCommands()
{
    // The catalog asks the available table first, so a name added to both lists would still run.
    static const QStringList names{u"/clear"_s, u"/branch"_s, u"/fork"_s, u"/resume"_s, u"/sessions"_s, u"/switch"_s,
        u"/save"_s, u"/bg"_s, u"/background"_s, u"/btw"_s, u"/prompt"_s, u"/compose"_s};
    return names;
}

const QList<std::pair<QString, QString>> &desktopCommandItems()
{
    static const QList<std::pair<QString, QString>> items{
        {u"/restart"_s, u"Restart this server’s Voderi gateway"_s},
        {u"/new"_s, u"Start a fresh chat and keep this conversation"_s},
        {u"/model"_s, u"Choose this chat’s model"_s},
        {u"/help"_s, u"Show available commands"_s},
    };
    return items;
}

} // namespace SlashCommandTables
