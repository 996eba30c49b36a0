#pragma once

#include <QString>

// How a native message row draws a message: as a hand-off card (any role), the user's bubble,
// the assistant's reply, or not at all (other roles, an empty reply).
enum class MessageAppearance { handoff, user, assistant, hidden };

MessageAppearance messageAppearance(bool isHandoff, const QString &role, bool hasContent, bool hasAttachments);
QString messageAppearanceName(MessageAppearance appearance);
