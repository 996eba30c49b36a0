/*
 * Builds a chat of an exact length from fixed texts and running numbers, so that the same count
 * gives the same chat each time, and turns such a chat into JSON records. The messages come from
 * toolHeavyChat, and storedChat maps them one by one, in order, to what a simulator's seed or
 * reply can carry.
 */
#pragma once

#include "model/ChatMessage.h"
#include "model/JSONValue.h"

#include <QList>

// A tool-heavy chat as the server stores it: each turn is a user message, an assistant message
// with reasoning and three tool calls, their three results, and a final answer with a think block
// and some Markdown. Every tenth turn adds a background-process notice and a hand-off.
inline QList<ChatMessage> toolHeavyChat(int messageCount)
{
    QList<ChatMessage> messages;
    // The loop looks at the count only where a turn begins, so this check cuts the last turn
    // short. For 10 messages, turn 0 gives 8 and turn 1 only its user message and its tool calls,
    // without their results.
    const auto add = [&](ChatMessage message) {
        if (messages.size() < messageCount)
            messages.append(std::move(message));
    };
    for (int turn = 0; messages.size() < messageCount; ++turn) {
        const QString t = QString::number(turn);
        add(ChatMessage(QStringLiteral("u") + t, QStringLiteral("user"),
            QStringLiteral("Please look at the build logs of service %1 and fix what fails.").arg(t), {}, std::nullopt,
            std::nullopt, false, {}, std::nullopt, {}));
        JSONArray calls;
        for (int call = 0; call < 3; ++call) {
            // The id joins turn and call, and the result below repeats it as its tool call id:
            // call_4_1 is answered by message r4_1. Changing the pattern in one place only would
            // leave results without their call.
            calls.append(JSONObject{{QStringLiteral("id"), QStringLiteral("call_%1_%2").arg(t).arg(call)},
                {QStringLiteral("type"), QStringLiteral("function")},
                {QStringLiteral("function"),
                    JSONObject{{QStringLiteral("name"), QStringLiteral("terminal")},
                        {QStringLiteral("arguments"),
                            QStringLiteral(R"({"command":"grep -n error /var/log/build-%1.log","timeout":30})")
                                .arg(call)}}}});
        }
        add(ChatMessage(QStringLiteral("a") + t, QStringLiteral("assistant"), {},
            QStringLiteral("I should read the logs first, then look at the failing step."), std::nullopt, std::nullopt,
            false, {}, std::nullopt, calls));
        for (int call = 0; call < 3; ++call) {
            // Only the third result of a turn is marked as failed, though all three hold error
            // text.
            add(ChatMessage(QStringLiteral("r%1_%2").arg(t).arg(call), QStringLiteral("tool"),
                QStringLiteral("build-%1.log:120: error: undefined reference to `frobnicate'\n").arg(call).repeated(8),
                {}, QStringLiteral("terminal"), QStringLiteral("call_%1_%2").arg(t).arg(call), call == 2, {},
                std::nullopt, {}));
        }
        // Turn 0 counts as a tenth turn, so even a short chat has both extras from its sixth
        // message on. Such a turn has 8 messages, the others 6.
        if (turn % 10 == 0) {
            add(ChatMessage(QStringLiteral("n") + t, QStringLiteral("system"),
                QStringLiteral("[IMPORTANT: Background process bg_%1 finished (exit code 0).\nCommand: "
                               "make -j8\nOutput:\nall targets built\n]")
                    .arg(t),
                {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {}));
            add(ChatMessage(QStringLiteral("h") + t, QStringLiteral("assistant"),
                QString::fromUtf8("Message from 🤖 Scout (@scout-1): the linker flags changed in %1").arg(t), {},
                std::nullopt, std::nullopt, false, {}, std::nullopt, {}));
        }
        // The think block stands in the content itself and the reasoning stays empty, while the
        // message with the tool calls has its reasoning in the separate field. A chat thus holds
        // both forms.
        add(ChatMessage(QStringLiteral("f") + t, QStringLiteral("assistant"),
            QStringLiteral("<think>The symbol moved to libfrob.</think>\n\nThe build fails because "
                           "`frobnicate` moved to **libfrob**. I added it to the link line:\n\n```cmake\n"
                           "target_link_libraries(service%1 PRIVATE frob)\n```\n\nThe build passes now.")
                .arg(t),
            {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {}));
    }
    return messages;
}

// The chat as the server stores it.
inline JSONArray storedChat(const QList<ChatMessage> &messages)
{
    JSONArray stored;
    for (const ChatMessage &message : messages) {
        // These members are written for every message, even when empty or false. The tool's name
        // and call id are left out where the message has none.
        JSONObject record{{QStringLiteral("id"), message.id}, {QStringLiteral("role"), message.role},
            {QStringLiteral("content"), message.content}, {QStringLiteral("reasoning"), message.reasoning},
            {QStringLiteral("tool_calls"), message.toolCalls}, {QStringLiteral("is_error"), message.toolFailed}};
        if (message.toolName)
            record.insert(QStringLiteral("tool_name"), *message.toolName);
        if (message.toolCallID)
            record.insert(QStringLiteral("tool_call_id"), *message.toolCallID);
        stored.append(record);
    }
    return stored;
}
