// The conversation's state: creation, the observable writes and the derived values.
#include "conversation/Conversation.h"
#include "conversation/StatusLine.h"

#include "api/DashboardServer.h"
#include "conversation/CompactNumber.h"
#include "model/SlashCommand.h"

using namespace Qt::StringLiterals;

const QString Conversation::previewAnswer = u"This is a preview of Vellastrom. Add your server in **Connection "
                                            u"settings** to chat with your own agent. Your server provides the "
                                            u"agent profiles; each keeps its own conversations."_s;

// The clock is taken from the member m_client, as the parameter has been moved from by then;
// m_client must therefore be declared before m_clock. Without a server the system clock is used.
Conversation::Conversation(
    QString id, VoderiClient client, bool isPreview, std::optional<QString> modelName, bool isNewChat, QObject *parent)
    : QObject(parent)
    , m_id(std::move(id))
    , m_client(std::move(client))
    , m_isPreview(isPreview)
    , m_isNewChat(isNewChat)
    , m_clock(m_client.server() ? m_client.server()->clock() : Clock::system())
    , m_modelName(modelName.value_or(isPreview ? u"Preview model"_s : u"Choose model"_s))
    , m_status(StatusLine::working())
{
    // The baseline for refreshDerived(): its first run then reports only what changed since
    // construction.
    m_derived = derivedValues();
}

Conversation::~Conversation()
{
    cancelTask();
    endSessionObservation();
}

void Conversation::setSwitchingBot(bool switching)
{
    write(m_isSwitchingBot, switching, &Conversation::isSwitchingBotChanged);
}

void Conversation::setMessages(ChunkedList<ChatMessage> messages)
{
    // Both comparisons need the old list, so they come before the move. The messages count as
    // unchanged only when the common prefix covers both lists.
    const qsizetype unchanged = ChunkedList<ChatMessage>::samePrefix(m_messages, messages);
    const bool changed = unchanged != m_messages.size() || unchanged != messages.size();
    // Limits the common end to what the prefix left over, so that no message counts twice. Going
    // from two equal messages to three of the same, the prefix is 2 and the limit 0; without it
    // the suffix could claim the same two again.
    const qsizetype most = std::min(m_messages.size(), messages.size()) - unchanged;
    const qsizetype unchangedAtEnd = changed ? ChunkedList<ChatMessage>::sameSuffix(m_messages, messages, most) : 0;
    if (changed)
        m_messages = std::move(messages);
    m_messagesFollowTranscript = false;
    messagesReplaced(changed, unchanged, unchangedAtEnd);
}

// Brings the projection up to date after a change of the messages or of m_toolsByTurn, and
// announces messages, turns and rows in that order, refreshing the derived values after each. A
// slot run directly by messagesChanged still meets the projection of the former messages.
void Conversation::messagesReplaced(bool changed, qsizetype unchanged, qsizetype unchangedAtEnd)
{
    if (changed) {
        Q_EMIT messagesChanged();
        refreshDerived();
    }
    // Runs for unchanged messages too, since the tools by turn also go into the projection.
    const TranscriptProjection::Changes changes
        = m_projection.update(m_messages, unchanged, m_toolsByTurn, unchangedAtEnd);
    if (changes.turns) {
        Q_EMIT turnsChanged();
        refreshDerived();
    }
    if (changes.rows) {
        Q_EMIT rowsChanged();
        refreshDerived();
    }
}

// Passes the whole list as unchanged: messagesChanged stays silent, and turns and rows are
// announced only if the projection reports a change.
void Conversation::regroup()
{
    messagesReplaced(false, m_messages.size());
}

void Conversation::setDraft(QString draft)
{
    // Compared before the write, which moves the new text away.
    const bool changed = draft != m_draft;
    write(m_draft, std::move(draft), &Conversation::draftChanged);
    raiseComposerRevision();
    if (changed)
        Q_EMIT commandSuggestionsChanged();
}

void Conversation::setAttachments(QList<ChatAttachment> attachments)
{
    write(m_attachments, std::move(attachments), &Conversation::attachmentsChanged);
    raiseComposerRevision();
}

// Counts writes, not differences: setting an equal draft or equal attachments raises it too. A
// revision noted earlier, such as a confirmation's restoreRevision, therefore no longer matches
// after either setter has run.
void Conversation::raiseComposerRevision()
{
    ++m_composerRevision;
    Q_EMIT composerRevisionChanged();
}

void Conversation::setAttachmentPreviews(const QHash<QString, QByteArray> &previews)
{
    // Compared with what the cache kept: a map that was trimmed to the budget differs when it is
    // passed again, and is assigned and announced again.
    if (previews == m_attachmentPreviews.entries())
        return;
    m_attachmentPreviews.assign(previews);
    Q_EMIT attachmentPreviewsChanged();
}

void Conversation::setAttachmentErrors(QHash<QString, QString> errors)
{
    write(m_attachmentErrors, std::move(errors), &Conversation::attachmentErrorsChanged);
}

void Conversation::setSending(bool sending)
{
    write(m_isSending, sending, &Conversation::isSendingChanged);
}

void Conversation::setActivity(std::optional<SessionActivity> activity)
{
    write(m_activity, std::move(activity), &Conversation::activityChanged);
}

void Conversation::setError(std::optional<QString> error)
{
    write(m_error, std::move(error), &Conversation::errorChanged);
}

void Conversation::setModelConfirmation(std::optional<ModelConfirmation> confirmation)
{
    writeAlways(m_modelConfirmation, std::move(confirmation), &Conversation::modelConfirmationChanged);
}

void Conversation::setCommandCatalog(std::optional<SlashCommandCatalog> catalog)
{
    writeAlways(m_commandCatalog, std::move(catalog), &Conversation::commandCatalogChanged);
    // Sent on each call, while setDraft() sends it only for a different text.
    Q_EMIT commandSuggestionsChanged();
}

void Conversation::setCommandConfirmation(std::optional<CommandConfirmation> confirmation)
{
    writeAlways(m_commandConfirmation, std::move(confirmation), &Conversation::commandConfirmationChanged);
}

void Conversation::setCommandOutput(std::optional<CommandOutput> output)
{
    writeAlways(m_commandOutput, std::move(output), &Conversation::commandOutputChanged);
}

void Conversation::setCommandAction(std::optional<CommandAction> action)
{
    write(m_commandAction, std::move(action), &Conversation::commandActionChanged);
}

void Conversation::setSecureInputs(QList<SecureInputRequest> requests)
{
    write(m_secureInputs, std::move(requests), &Conversation::secureInputsChanged);
}

void Conversation::cancelTask()
{
    // Without a task this does nothing, so the destructor can call it in either case. The reset
    // leaves m_task empty once cancellation has been requested.
    if (m_task)
        m_task->cancel();
    m_task.reset();
}

bool Conversation::isBusy() const
{
    // An unknown activity does not count as busy. Callers that must tell unknown from idle also
    // ask hasSessionActivity(), as canRunCommand() does.
    return m_isSending || (m_activity && m_activity->state != SessionActivity::State::idle);
}

bool Conversation::hasSessionActivity() const
{
    return m_isPreview || m_activity.has_value();
}

bool Conversation::isCheckingActivity() const
{
    // A failed read ends the checking although the activity is still unknown, so this and
    // hasSessionActivity() can both be false.
    return !m_isPreview && !m_activity && !m_activityError;
}

bool Conversation::canSwitchBot() const
{
    return m_isNewChat && !m_hasSubmittedPrompt && m_messages.isEmpty() && !isBusy() && !m_isExecutingCommand;
}

bool Conversation::canSteer() const
{
    if (m_isSteering)
        return false;
    // A preview goes by its own sending flag. Elsewhere sending alone is not enough: the session
    // must be known to be working or waiting.
    if (m_isPreview)
        return m_isSending;
    using State = SessionActivity::State;
    return m_activity && (m_activity->state == State::working || m_activity->state == State::waiting);
}

bool Conversation::isCommandDraft() const
{
    // Space around the draft is ignored, so " /restart" is a command draft; "//restart" is not,
    // and counts as ordinary text.
    const QString trimmed = m_draft.trimmed();
    return trimmed.startsWith(u'/') && !trimmed.startsWith(u"//");
}

bool Conversation::canRunCommand() const
{
    // State that rules out a command is checked before the draft is parsed. A confirmation still
    // waiting blocks a second command, and an unknown session activity blocks too, because
    // isBusy() would take it for idle.
    if (m_isPreview || !isCommandDraft() || !m_attachments.isEmpty() || m_isExecutingCommand || m_isSteering
        || m_commandConfirmation || !hasSessionActivity() || m_isLoading || m_isChangingModel || m_isSwitchingBot)
        return false;
    const auto command = SlashCommand::parse(m_draft);
    if (!command)
        return false;
    // During a response only commands that allow it may run.
    return !isBusy() || command->allowsBusy();
}

bool Conversation::needsUserInput() const
{
    return !m_approvals.isEmpty() || !m_secureInputs.isEmpty();
}

// The first approval in the list. It can be empty while needsUserInput() is true, when only secure
// inputs wait.
std::optional<PendingApproval> Conversation::pendingApproval() const
{
    if (m_approvals.isEmpty())
        return std::nullopt;
    return m_approvals.constFirst();
}

std::optional<QString> Conversation::contextUsageText() const
{
    // A maximum of zero or less gives no text, the same as a missing one. With 12,345 used of
    // 200,000 the text is "12K/200K".
    if (!m_contextUsed || !m_contextMaximum || *m_contextMaximum <= 0)
        return std::nullopt;
    return compactNumber(*m_contextUsed) + u'/' + compactNumber(*m_contextMaximum);
}

Conversation::DerivedValues Conversation::derivedValues() const
{
    // The values are matched by position, so their order must follow the fields of DerivedValues;
    // two swapped bools would still compile.
    return DerivedValues{isBusy(), hasSessionActivity(), isCheckingActivity(), canSwitchBot(), canSteer(),
        isCommandDraft(), canRunCommand(), needsUserInput(), pendingApproval(), contextUsageText()};
}

void Conversation::refreshDerived()
{
    const DerivedValues now = derivedValues();
    // The new values are stored before the first signal. A slot that causes another refresh then
    // compares with them and does not repeat these signals, while this run goes on with its own
    // two copies.
    const DerivedValues before = std::exchange(m_derived, now);
    if (now.isBusy != before.isBusy)
        Q_EMIT isBusyChanged();
    if (now.hasSessionActivity != before.hasSessionActivity)
        Q_EMIT hasSessionActivityChanged();
    if (now.isCheckingActivity != before.isCheckingActivity)
        Q_EMIT isCheckingActivityChanged();
    if (now.canSwitchBot != before.canSwitchBot)
        Q_EMIT canSwitchBotChanged();
    if (now.canSteer != before.canSteer)
        Q_EMIT canSteerChanged();
    if (now.isCommandDraft != before.isCommandDraft)
        Q_EMIT isCommandDraftChanged();
    if (now.canRunCommand != before.canRunCommand)
        Q_EMIT canRunCommandChanged();
    if (now.needsUserInput != before.needsUserInput)
        Q_EMIT needsUserInputChanged();
    if (now.pendingApproval != before.pendingApproval)
        Q_EMIT pendingApprovalChanged();
    if (now.contextUsageText != before.contextUsageText)
        Q_EMIT contextUsageTextChanged();
    // The steering notice speaks of the running response: it ends with it.
    if (before.isBusy && !now.isBusy && !m_isSteering)
        write(m_steeringNotice, std::nullopt, &Conversation::steeringNoticeChanged);
}
