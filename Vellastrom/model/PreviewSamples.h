#pragma once

#include "model/AgentProfile.h"
#include "model/ChatMessage.h"
#include "model/ServerConnection.h"
#include "model/VoderiJob.h"
#include "model/VoderiSession.h"

// The sample data of preview mode, read through the same readers as server data. Times are
// relative to the moment of the call.
namespace PreviewSamples {

// An https address on a reserved name that never resolves.
QString placeholderURL();
// A fresh demo connection: "Preview server" for the sample server, "Preview" for the sample
// bots' own clients.
ServerConnection connection(const QString &name);
// "Personal", "Developer" and "Research".
QList<AgentProfile> profiles();
// One job for each of the first two bots.
QList<VoderiJob> jobs(const QList<AgentProfile> &profiles);
// Three chats of the bot, the newest first.
QList<VoderiSession> chats(const AgentProfile &profile);
// The chat's exchange: the title as the user's message, then the bot's greeting.
QList<ChatMessage> messages(const VoderiSession &chat, const AgentProfile &profile);
// One archived chat of the bot, older than its chats.
VoderiSession archivedChat(const AgentProfile &profile);
// The archived chat's exchange: notes sent as a text file that the message carries, and the reply.
QList<ChatMessage> archivedMessages(const AgentProfile &profile);

} // namespace PreviewSamples
