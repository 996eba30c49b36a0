#pragma once

#include "model/VoderiSession.h"

#include <optional>

// The preview line of a bot's card from its bot chat as last read and whether that read failed:
// a failure wins over any chat, then a missing chat, then the chat's stored preview as it is,
// and an empty preview says there are no messages.
QString botSessionPreview(const std::optional<VoderiSession> &chat, bool failed);
