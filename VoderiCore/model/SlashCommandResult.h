#pragma once

#include "JSONValue.h"
#include "SlashCommand.h"

#include <optional>
#include <variant>

// What running a slash command asks its caller to do next.
struct SlashCommandResult
{
    // Show the text as the command's output (it may be empty).
    struct Output
    {
        QString text;

        friend bool operator==(const Output &, const Output &) = default;
    };
    // Show the message; when the user agrees, run the command again, confirmed.
    struct Confirm
    {
        QString message;
        SlashCommand command;

        friend bool operator==(const Confirm &, const Confirm &) = default;
    };
    // Send the text to the agent as the user's message, shown as `display`, with an optional note.
    struct Send
    {
        QString text;
        QString display;
        std::optional<QString> notice;

        friend bool operator==(const Send &, const Send &) = default;
    };
    // Put the text into the composer for the user to review, with an optional note.
    struct Prefill
    {
        QString text;
        std::optional<QString> notice;

        friend bool operator==(const Prefill &, const Prefill &) = default;
    };
    struct NewChat
    {
        friend bool operator==(const NewChat &, const NewChat &) = default;
    };
    struct ModelPicker
    {
        friend bool operator==(const ModelPicker &, const ModelPicker &) = default;
    };

    std::variant<Output, Confirm, Send, Prefill, NewChat, ModelPicker> action;

    // The reply of "command.dispatch" or "slash.exec": output, send or prefill. Throws
    // VoderiError commandUncertain for any reply it cannot read: the server may have run the
    // command, but what it did is unknown.
    static SlashCommandResult parse(const JSONValue &reply);

    friend bool operator==(const SlashCommandResult &, const SlashCommandResult &) = default;
};
