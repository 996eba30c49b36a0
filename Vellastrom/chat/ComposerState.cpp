/*
 * Derives the composer's decisions from one set of flags without changing any of them. A running
 * response, told by isSending, switches the placeholder and the buttons to steering and closes the
 * draft to new attachments.
 */
#include "chat/ComposerState.h"

#include "support/IsolatedText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString steerHelp = u"Add instructions to the active response without interrupting it"_s;
const QString sendHelp = u"Return to send · Shift-Return or Alt-Return for a new line"_s;

} // namespace

bool ComposerState::canSend() const
{
    // Whitespace alone counts as no text, but a single attachment is enough to reach the later
    // tests.
    if (text.trimmed().isEmpty() && attachmentCount == 0)
        return false;
    if (isLoading || isChangingModel || isImporting || isSteering)
        return false;
    // A command returns before isSending is looked at, so canRunCommand decides even during a
    // response.
    if (isCommand)
        return canRunCommand;
    if (!isSending)
        return true;
    return canSteer && attachmentCount == 0;
}

bool ComposerState::acceptsAttachments() const
{
    return !isSending && !isLoading && !isImporting;
}

QString ComposerState::placeholder(const QString &profileName) const
{
    return (isSending ? u"Steer "_s : u"Message "_s) + isolatedText(profileName) + u"…"_s;
}

QList<ComposerButton> ComposerState::buttons() const
{
    using Action = ComposerButton::Action;
    if (isSending) {
        const ComposerButton stop{u"Stop"_s, u"stop.fill"_s, u"chat.stop"_s, Action::stop, false, {}};
        if (isCommand)
            return {stop, {u"Run"_s, u"terminal"_s, u"chat.runCommand"_s, Action::send, true, steerHelp}};
        return {stop, {u"Steer"_s, u"arrow.triangle.branch"_s, u"chat.steer"_s, Action::send, true, steerHelp}};
    }
    if (isCommand)
        return {{u"Run command"_s, u"terminal"_s, u"chat.runCommand"_s, Action::send, true, sendHelp}};
    return {{u"Send"_s, u"paperplane.fill"_s, u"chat.send"_s, Action::send, true, sendHelp}};
}

bool ComposerState::dropFits(int count, int existing)
{
    return count + existing <= maximumAttachments;
}

qreal ComposerState::editorHeight(qreal textHeight, qreal lineHeight)
{
    constexpr qreal insets = 12;
    // With a line height of 20 the bounds are 52 and 172: text 20 high is raised to 52, text 100
    // high gives 112, and text 300 high is held at 172.
    return std::clamp(textHeight + insets, 2 * lineHeight + insets, 8 * lineHeight + insets);
}
