#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The fixed tables the client brings along about slash commands. Every comparison against them
// is exact and case-sensitive.
namespace SlashCommandTables {

// Command names (without "/") that may run while a reply is running.
const QStringList &busyAllowedCommands();
// Command key to target, both with their "/", in table order.
const QList<std::pair<QString, QString>> &builtInCommandAliases();
// Commands a catalog always marks available, whatever the server says of them.
const QStringList &desktopAvailableCommands();
// Server commands a catalog always marks unavailable: they have no meaning on the desktop.
const QStringList &desktopUnavailableCommands();
// The client's own catalog entries, name and description, added to every catalog that lacks them.
const QList<std::pair<QString, QString>> &desktopCommandItems();

} // namespace SlashCommandTables
