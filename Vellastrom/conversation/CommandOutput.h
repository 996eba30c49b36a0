#pragma once

#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <optional>

// What the last slash command has to show: its output or a notice.
struct CommandOutput
{
    // New for each output.
    QUuid id;
    // The command as typed in its canonical form: "/", the name, and a space and the argument.
    QString command;
    QString text;
    // The text a prefill put into the composer.
    std::optional<QString> preparedText;

    // {id, command, text, preparedText (absent when none)} for the views.
    QVariantMap toVariant() const;

    friend bool operator==(const CommandOutput &, const CommandOutput &) = default;
};
