#pragma once

#include "model/ChatMessage.h"

#include <QString>

// What the server holds in place of the empty text of a prompt that holds only images.
QString imageOnlyPromptText();

// Whether the server message is the server's copy of a live message of this device. While the live
// message is still streaming, a copy whose text or reasoning is a prefix of it, or runs ahead of
// it, counts as well.
bool isServerCopy(const ChatMessage &server, const ChatMessage &live, bool streaming);
