/*
 * Turns a slash-command result into text by trying the alternatives of its action one after
 * another, so that a test compares and prints one string instead of a variant.
 */
#pragma once

#include "model/SlashCommandResult.h"

#include <QString>

// A slash-command result as one line that a data table can name: its case and its payload, each
// text in «», an absent note as "-".
inline QString commandResultText(const SlashCommandResult &result)
{
    const auto quoted = [](const QString &text) { return QStringLiteral("«") + text + QStringLiteral("»"); };
    // An absent note gives - and an empty one «», so the two stay apart.
    const auto notice = [&](const std::optional<QString> &text) { return text ? quoted(*text) : QStringLiteral("-"); };
    if (const auto *output = std::get_if<SlashCommandResult::Output>(&result.action))
        return QStringLiteral("output ") + quoted(output->text);
    if (const auto *confirm = std::get_if<SlashCommandResult::Confirm>(&result.action))
        return QStringLiteral("confirm %1 command %2").arg(quoted(confirm->message), quoted(confirm->command.text()));
    if (const auto *send = std::get_if<SlashCommandResult::Send>(&result.action))
        return QStringLiteral("send %1 display %2 notice %3")
            .arg(quoted(send->text), quoted(send->display), notice(send->notice));
    if (const auto *prefill = std::get_if<SlashCommandResult::Prefill>(&result.action))
        return QStringLiteral("prefill %1 notice %2").arg(quoted(prefill->text), notice(prefill->notice));
    if (std::holds_alternative<SlashCommandResult::NewChat>(result.action))
        return QStringLiteral("newChat");
    // Reached by whatever was not matched above, so an alternative added to the action needs its
    // own branch or it will be reported as the model picker.
    return QStringLiteral("modelPicker");
}
