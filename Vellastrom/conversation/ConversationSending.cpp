// Sending a message and the life of its turn: the user's message at once, the streamed reply
// republished at most every 33 ms, and the three endings of a turn.
#include "async/Detach.h"
#include "async/ResumeLater.h"
#include "conversation/Conversation.h"
#include "conversation/Failure.h"
#include "conversation/StatusLine.h"
#include "errors/CancelledError.h"
#include "support/FailureMessage.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto republishInterval = 33ms;
constexpr auto previewReplyDelay = 450ms;

QString stopUnconfirmedText()
{
    return u"Voderi may have received this message before it was stopped, but the stop could not be confirmed. "
           u"Check the chat before sending it again."_s;
}

} // namespace

// The order of the checks decides what the draft becomes: a command first, then steering while the
// conversation is busy, and only then a new message.
void Conversation::submit()
{
    // A command runs even while a reply is running.
    if (isCommandDraft()) {
        runCommandFromDraft();
        return;
    }
    if (m_isExecutingCommand || m_commandConfirmation)
        return;
    if (isBusy()) {
        steer();
        return;
    }
    const QString text = m_draft.trimmed();
    if (text.isEmpty() && m_attachments.isEmpty())
        return;
    // The composer has not been emptied yet, so a refused message stays in it.
    if (!hasSessionActivity() || m_isSteering || m_isLoading || m_isChangingModel || m_isSwitchingBot)
        return;
    write(m_sentMessageCount, m_sentMessageCount + 1, &Conversation::sentMessageCountChanged);
    // Copied before the composer is cleared, since the turn needs the attachments afterwards.
    const QList<ChatAttachment> attachments = m_attachments;
    setAttachments({});
    setDraft(QString());
    // The revision is read after the composer was emptied. A later edit makes it differ, which
    // tells failTurn() not to overwrite the newer draft.
    send(text, attachments, text, m_composerRevision, std::nullopt);
}

// Clears what the last turn left behind, shows the user's message and starts the turn's task
// without waiting for it.
void Conversation::send(QString input, QList<ChatAttachment> attachments, QString display, qint64 revision,
    std::optional<QString> restoreDraft)
{
    // The turn's id stays empty here and is filled in below, once the transcript has begun the
    // turn.
    OutgoingTurn turn{std::move(input), std::move(attachments), std::move(display), m_activity, {}, revision,
        std::move(restoreDraft)};
    setError(std::nullopt);
    m_recoverableSendError.reset();
    setSending(true);
    write(m_steeringNotice, std::nullopt, &Conversation::steeringNoticeChanged);
    write(m_approvals, {}, &Conversation::approvalsChanged);
    setSecureInputs({});
    write(m_runID, std::nullopt, &Conversation::runIDChanged);
    write(m_status, StatusLine::working(), &Conversation::statusChanged);
    // A fresh stream keeps the text of the previous reply out of this one.
    m_replyStream = AssistantReplyStream();
    m_completedReply.reset();
    // The sample conversation stands in front of the preview turn.
    if (m_isPreview)
        m_transcript.update(m_messages);

    ChatMessage user;
    user.id = newUuidText();
    user.role = u"user"_s;
    user.content = turn.display;
    for (const ChatAttachment &attachment : std::as_const(turn.attachments))
        user.attachments.append(MessageAttachment(attachment));
    m_activeTurnAnchor = user.id;
    m_activeTurn = m_transcript.begin(user);
    turn.turn = *m_activeTurn;
    flushPresentation();

    // Linked to the lifetime, the task ends with the conversation as well as by a stop. runTurn()
    // gets both tokens because only the lifetime token says whether members may still be touched.
    m_task = CancellationSource::linkedTo({lifetime()});
    detach(runTurn(std::move(turn), m_task->token(), lifetime()), Failure::report);
}

// Runs one turn to its end: a reply goes through finishCompletedTurn(), and an exception, a stop
// included, through failTurn(). After each await the lifetime is checked before any member is
// used.
QCoro::Task<void> Conversation::runTurn(OutgoingTurn turn, CancellationToken cancellation, CancellationToken alive)
{
    co_await NextLoopTurn{};
    if (alive.isCancelled())
        co_return;
    std::exception_ptr failure;
    if (m_isPreview) {
        write(m_hasSubmittedPrompt, true, &Conversation::hasSubmittedPromptChanged);
        try {
            co_await sleep(previewReplyDelay, cancellation);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.isCancelled())
            co_return;
        if (!failure) {
            m_replyStream.appendText(previewAnswer);
            presentReply();
            // The timed republish that presentReply() has just scheduled is cancelled by the flush
            // in here, so the preview reply appears at once.
            finishCompletedTurn();
            endTurn();
            co_return;
        }
    } else {
        // The callback holds a guarded pointer instead of this. It turns null when the
        // conversation is destroyed, and deliverEvent() then drops the event.
        const QPointer<Conversation> self(this);
        const auto onEvent = [self](ServerEvent event) { return deliverEvent(self, std::move(event)); };
        try {
            co_await m_client.stream(m_id, turn.input, turn.attachments, turn.activity, onEvent, cancellation);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.isCancelled())
            co_return;
        if (!failure) {
            co_await completeTurn(cancellation, alive);
            co_return;
        }
    }
    // Awaited outside the handlers, because C++ allows no co_await inside a catch block.
    co_await failTurn(failure, std::move(turn), cancellation, alive);
}

QCoro::Task<void> Conversation::deliverEvent(QPointer<Conversation> conversation, ServerEvent event)
{
    if (conversation)
        conversation->handle(event);
    co_return;
}

void Conversation::finishCompletedTurn()
{
    // A completed reply already held is used as it is; otherwise the text streamed so far is
    // sealed into a message.
    std::optional<ChatMessage> finalReply = m_completedReply;
    if (!finalReply)
        finalReply = sealReply(std::nullopt, false);
    if (m_isPreview && finalReply)
        write(m_completedReplyCount, m_completedReplyCount + 1, &Conversation::completedReplyCountChanged);
    if (m_activeTurn)
        m_transcript.finish(*m_activeTurn, finalReply);
    flushPresentation();
}

// The reply is finished and shown before the history is read. endTurn() comes last, so the
// conversation counts as sending until that read is over.
QCoro::Task<void> Conversation::completeTurn(CancellationToken cancellation, CancellationToken alive)
{
    finishCompletedTurn();
    try {
        co_await refreshHistory(cancellation);
    } catch (...) {
        // The polling reports history failures.
    }
    if (alive.isCancelled())
        co_return;
    endTurn();
}

// Handles both a stop, known by the cancelled token, and a real failure. Either way the part of
// the reply already streamed is sealed first, while the turn is still active.
QCoro::Task<void> Conversation::failTurn(
    std::exception_ptr failure, OutgoingTurn turn, CancellationToken cancellation, CancellationToken alive)
{
    sealReply(std::nullopt, false);
    if (m_activeTurn)
        m_transcript.finish(*m_activeTurn, std::nullopt);
    // Takes the message out of the chat and back into the composer, unless the user has edited
    // since: a turn sent at revision 7 finds 8 after an edit, and the newer draft stays.
    const auto rejectTurn = [&] {
        m_transcript.reject(turn.turn);
        if (m_composerRevision == turn.revision) {
            setDraft(turn.restoreDraft.value_or(turn.display));
            setAttachments(turn.attachments);
        }
    };

    if (cancellation.isCancelled()) {
        // Stopped before the server reported a run: the message goes back into the composer only
        // when the history shows that the server holds no copy of it. Without the history nobody
        // can tell, and the message stays where the user sees it.
        if (!m_runID && !m_isPreview && m_activeTurnAnchor) {
            // Copied because the member may change during the await.
            const QString anchor = *m_activeTurnAnchor;
            bool historyRead = true;
            try {
                // Reads under the lifetime token, since the turn's own token is already cancelled
                // here.
                co_await refreshHistory(alive);
            } catch (...) {
                historyRead = false;
            }
            if (alive.isCancelled())
                co_return;
            // An unread history gives the warning, a history without the message gives it back to
            // the composer, and a confirmed message stays where it is.
            if (!historyRead)
                setError(stopUnconfirmedText());
            else if (!m_transcript.isConfirmed(anchor))
                rejectTurn();
        }
        flushPresentation();
        endTurn();
        co_return;
    }

    const QString text = failureMessage(failure);
    const auto kind = Failure::voderiKind(failure);
    setError(text);
    using Kind = VoderiError::Kind;
    if (kind == Kind::disconnected || kind == Kind::submissionUncertain)
        m_recoverableSendError = text;
    if (kind == Kind::submissionUncertain)
        write(m_hasSubmittedPrompt, true, &Conversation::hasSubmittedPromptChanged);
    // Once a run is known, or when the submission is uncertain, the server may hold the message.
    // It then stays in the chat, since offering it again could send it twice.
    if (!m_runID && kind != Kind::submissionUncertain)
        rejectTurn();
    try {
        // This token is not cancelled yet, so a stop can still end the read.
        co_await refreshHistory(cancellation);
    } catch (...) {
        // The polling reports history failures.
    }
    if (alive.isCancelled())
        co_return;
    flushPresentation();
    endTurn();
}

// Returns the conversation to rest. The steps below that read the turn and its anchor must come
// before both are reset.
void Conversation::endTurn()
{
    setSending(false);
    write(m_approvals, {}, &Conversation::approvalsChanged);
    setSecureInputs({});
    write(m_runID, std::nullopt, &Conversation::runIDChanged);
    m_task.reset();
    // Turns with tools are remembered by their anchor, so that forgetRetiredTools() can drop the
    // tools once the transcript no longer holds the turn live.
    if (m_activeTurn && m_activeTurnAnchor && m_toolsByTurn.contains(*m_activeTurnAnchor))
        m_endedToolTurns.insert(*m_activeTurnAnchor, *m_activeTurn);
    m_activeTurn.reset();
    m_activeTurnAnchor.reset();
    forgetRetiredTools();
}

// The transcript takes the newest text on every call, but publishing waits for the timer. Calls at
// 0, 10 and 25 ms share one publication at about 33 ms, with the text of the last.
void Conversation::presentReply()
{
    if (!m_activeTurn || !m_replyStream.current())
        return;
    m_transcript.stream(*m_replyStream.current(), *m_activeTurn);
    if (m_presentation)
        return;
    m_presentation = CancellationSource::linkedTo({lifetime()});
    detach(presentLater(m_presentation->token(), lifetime()), Failure::report);
}

QCoro::Task<void> Conversation::presentLater(CancellationToken cancellation, CancellationToken alive)
{
    try {
        co_await sleep(republishInterval, cancellation);
    } catch (...) {
        // Only a cancellation ends the wait early, and then there is nothing left to do.
    }
    // A cancelled wait means that a flush has already published. Going on could cancel a newer
    // wait now held in m_presentation.
    if (alive.isCancelled() || cancellation.isCancelled())
        co_return;
    flushPresentation();
}

// Publishes the transcript at once and drops a pending timed publication, which would have nothing
// to add.
void Conversation::flushPresentation()
{
    if (m_presentation) {
        m_presentation->cancel();
        m_presentation.reset();
    }
    // The transcript says where its messages changed; only those are compared and regrouped, and
    // the messages are shared with it, chunk by chunk.
    const ChunkedList<ChatMessage> &shown = m_transcript.messages();
    // The transcript's marks count from the last publication, so they help only if m_messages
    // still follows it. Otherwise the comparison starts from the first message and assumes nothing
    // about the end.
    qsizetype from = m_messagesFollowTranscript ? m_transcript.changedFrom() : 0;
    qsizetype unchangedAtEnd = m_messagesFollowTranscript ? m_transcript.unchangedAtEnd() : 0;
    // The marks are cleared only after both have been read.
    m_transcript.clearChanges();
    m_messagesFollowTranscript = true;
    from = ChunkedList<ChatMessage>::samePrefix(m_messages, shown, from);
    // With 5 messages on both sides and 5 equal from the start nothing changed; a sixth in the
    // transcript makes the sizes differ from the prefix.
    const bool changed = from != shown.size() || from != m_messages.size();
    // Live turns stay at the end when a history read adds messages before them.
    const qsizetype most = std::min(m_messages.size(), shown.size()) - from;
    // Compared before m_messages is replaced, as the old list is needed here.
    unchangedAtEnd = changed ? ChunkedList<ChatMessage>::sameSuffix(m_messages, shown, most, unchangedAtEnd) : 0;
    if (changed)
        m_messages = shown;
    messagesReplaced(changed, from, unchangedAtEnd);
}

// Tells whether the published messages equal the transcript's, without publishing or clearing the
// marks.
bool Conversation::showsTranscript() const
{
    const ChunkedList<ChatMessage> &shown = m_transcript.messages();
    if (shown.size() != m_messages.size())
        return false;
    const qsizetype from = m_messagesFollowTranscript ? m_transcript.changedFrom() : 0;
    return ChunkedList<ChatMessage>::samePrefix(m_messages, shown, from) == shown.size();
}

// Turns the streamed reply into a message of the active turn and publishes it. The result is empty
// when no turn is active or the stream has nothing to seal.
std::optional<ChatMessage> Conversation::sealReply(std::optional<QString> text, bool alreadyStreamed)
{
    if (!m_activeTurn)
        return std::nullopt;
    std::optional<ChatMessage> sealed = m_replyStream.seal(text, alreadyStreamed);
    if (!sealed)
        return std::nullopt;
    m_transcript.append(*sealed, *m_activeTurn);
    flushPresentation();
    return sealed;
}

void Conversation::forgetRetiredTools()
{
    bool changed = false;
    for (auto it = m_endedToolTurns.begin(); it != m_endedToolTurns.end();) {
        if (m_transcript.isLive(it.value())) {
            ++it;
            continue;
        }
        // Removed before the erase, which would invalidate the iterator that holds the key.
        m_toolsByTurn.remove(it.key());
        it = m_endedToolTurns.erase(it);
        changed = true;
    }
    // One regrouping serves however many turns were dropped.
    if (changed)
        regroup();
}

QCoro::Task<void> Conversation::sleep(Clock::Duration duration, CancellationToken token)
{
    // The clock is held here: the conversation may go away while the sleep runs.
    const std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(duration, std::move(token));
}
