/*
 * Picks a card's preview line by testing the cases in turn; the first that holds gives the text.
 */
#include "botscreens/BotSessionPreview.h"

using namespace Qt::StringLiterals;

QString botSessionPreview(const std::optional<VoderiSession> &chat, bool failed)
{
    if (failed)
        return u"Preview unavailable"_s;
    if (!chat)
        return u"Start a conversation"_s;
    if (!chat->preview.isEmpty())
        return chat->preview;
    return u"No messages yet"_s;
}
