/*
 * Decides whether a server message and a live one are the same message without comparing ids: the
 * role first, then trimmed text or reasoning, last the attachment counts. ServerCopyIndex::find
 * runs this test over its candidates while a message streams. For settled messages it looks up
 * keys built on the same criteria instead, so a change to the settled rules here must be made
 * there too.
 */
#include "ServerCopy.h"

using namespace Qt::StringLiterals;

QString imageOnlyPromptText()
{
    // Compared for exact equality with the server's trimmed text, so any difference in wording
    // stops image-only prompts from matching.
    return u"Please look at the attached image."_s;
}

namespace {

bool isImage(const MessageAttachment &attachment)
{
    return attachment.mimeType.startsWith(u"image/");
}

qsizetype imageCount(const ChatMessage &message)
{
    return std::count_if(message.attachments.cbegin(), message.attachments.cend(), isImage);
}

// An empty string is a prefix of every string, so callers first make sure that both sides hold
// something.
bool eitherStartsWith(const QString &a, const QString &b)
{
    return a.startsWith(b) || b.startsWith(a);
}

} // namespace

bool isServerCopy(const ChatMessage &server, const ChatMessage &live, bool streaming)
{
    if (server.role != live.role)
        return false;
    const QStringView serverText = QStringView(server.content).trimmed();
    const QStringView liveText = QStringView(live.content).trimmed();
    const bool assistant = live.role == u"assistant";
    const bool user = live.role == u"user";
    const bool bothReasoning = !server.reasoning.isEmpty() && !live.reasoning.isEmpty();

    // Streamed reasoning while no text has come, or equal texts, lead to the attachment test; two
    // empty texts need a user's attachments or equal reasoning.
    bool candidate = false;
    if ((streaming && assistant && liveText.isEmpty() && bothReasoning
            && eitherStartsWith(server.reasoning, live.reasoning))
        || (!liveText.isEmpty() && serverText == liveText)) {
        candidate = true;
    } else if (serverText.isEmpty() && liveText.isEmpty()) {
        candidate = (user && !live.attachments.isEmpty())
            || (bothReasoning
                && (server.reasoning == live.reasoning
                    || (streaming && eitherStartsWith(server.reasoning, live.reasoning))));
    } else if (user && liveText.isEmpty() && !live.attachments.isEmpty()
        && std::all_of(live.attachments.cbegin(), live.attachments.cend(), isImage)
        && serverText == imageOnlyPromptText()) {
        // A prompt of images alone reaches the server with a fixed text in place of the empty one.
        return server.attachments.size() == live.attachments.size()
            && std::all_of(server.attachments.cbegin(), server.attachments.cend(), isImage);
    } else {
        // While streaming, live "Hel" matches server "Hello" and the reverse; once settled, only
        // equal trimmed texts do.
        candidate = streaming && assistant && !serverText.isEmpty() && !liveText.isEmpty()
            && (serverText.startsWith(liveText) || liveText.startsWith(serverText));
    }
    if (!candidate)
        return false;
    if (live.attachments.isEmpty())
        return server.attachments.isEmpty();
    // Only counts are compared: two images and a PDF do not match one image and two PDFs, though
    // both total three.
    return server.attachments.size() == live.attachments.size() && imageCount(server) == imageCount(live);
}
