#pragma once

#include "JSONValue.h"
#include "SlashCommand.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

// The slash commands a chat offers: the server's catalog merged with the client's own tables. It
// turns a parsed command into the command to run and lists completions while the user types.
class SlashCommandCatalog
{
public:
    struct Item
    {
        // The command as typed, with its "/".
        QString name;
        QString description;
        // Cannot run from the desktop: never suggested and never resolved.
        bool unavailable = false;

        const QString &id() const { return name; }

        friend bool operator==(const Item &, const Item &) = default;
    };

    // The result of "commands.catalog". Throws VoderiError invalidResponse unless it is a
    // non-empty object with a "pairs" array; every other defect drops only the entry concerned.
    static SlashCommandCatalog fromJson(const JSONValue &json);

    // The server's commands in its order, then the client's own entries it did not list.
    const QList<Item> &items() const { return m_items; }
    // The server's warning about its command set; never empty when present.
    const std::optional<QString> &warning() const { return m_warning; }

    // The command to run for a parsed one, after one alias lookup and the subcommand rule.
    // Throws VoderiError commandUnavailable, or invalidResponse for an alias target that forms no
    // command.
    SlashCommand resolve(const SlashCommand &command) const;
    // The available items that complete the command word being typed, "/reload-mcp" first and the
    // rest by name in code-point order after canonical normalisation; empty once the word is done.
    QList<Item> suggestions(const QString &text) const;

private:
    QList<Item> m_items;
    std::optional<QString> m_warning;
    // Command key to target, both with their "/".
    QHash<QString, QString> m_canonical;
    // Command name to the words allowed as the first word of its argument.
    QHash<QString, QStringList> m_subcommands;
};
