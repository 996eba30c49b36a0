#pragma once

#include <QString>

#include <optional>

// Composer input that runs a command instead of being sent: a lower-case command word and the
// rest of the line as its argument.
struct SlashCommand
{
    // The command word without its "/", lower-cased; never empty when parsed.
    QString name;
    // Everything after the command word, trimmed at both ends, letter case kept; may be empty.
    QString argument;

    // The command in the text, or none when the text is not a slash command: it must begin with
    // "/" (not "//") after trimming and hold a word after it.
    static std::optional<SlashCommand> parse(const QString &text);

    // "/name", then " argument" when there is one: how the command is shown and sent.
    QString text() const;
    // Whether the command may start while the chat's reply is running.
    bool allowsBusy() const;

    friend bool operator==(const SlashCommand &, const SlashCommand &) = default;
};
