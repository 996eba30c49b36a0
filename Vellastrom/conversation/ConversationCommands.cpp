// Slash commands typed in the composer: the catalog for the suggestions, running a command with
// the user's confirmation where it needs one, and applying its result to the chat.
#include "api/DashboardGateway.h"
#include "async/Detach.h"
#include "async/ResumeLater.h"
#include "conversation/Conversation.h"
#include "conversation/Failure.h"
#include "support/FailureMessage.h"

using namespace Qt::StringLiterals;

namespace {

// The command may have run on the server: it is not offered again.
bool mayHaveRun(const std::exception_ptr &failure)
{
    using Kind = VoderiError::Kind;
    const auto kind = Failure::voderiKind(failure);
    // executeCommand puts the typed text back only when none of these three kinds applies, since
    // sending it again could run the command twice.
    return kind == Kind::commandUncertain || kind == Kind::steeringUncertain || kind == Kind::submissionUncertain;
}

} // namespace

QCoro::Task<void> Conversation::loadCommands(bool force)
{
    // A forced load skips only the check for a held catalog; it still gives way to a load in
    // progress and still needs a known activity for the request.
    if (m_isLoadingCommands || (!force && m_commandCatalog) || !m_activity)
        co_return;
    const SessionActivity activity = *m_activity;
    write(m_isLoadingCommands, true, &Conversation::isLoadingCommandsChanged);
    write(m_commandCatalogError, std::nullopt, &Conversation::commandCatalogErrorChanged);
    // Taken before the suspension, because afterwards the conversation may be gone and only this
    // local token can tell.
    const CancellationToken alive = lifetime();
    std::optional<SlashCommandCatalog> catalog;
    std::exception_ptr failure;
    try {
        catalog = co_await m_client.commandCatalog(m_id, activity, alive);
    } catch (...) {
        // Kept for later, so that success and failure alike pass the lifetime check before a
        // member is touched.
        failure = std::current_exception();
    }
    if (alive.isCancelled())
        co_return;
    // A failed reload leaves the held catalog in place, and a cancelled one leaves no error text.
    if (catalog)
        setCommandCatalog(std::move(catalog));
    else if (!isCancellation(failure))
        write(m_commandCatalogError, failureMessage(failure), &Conversation::commandCatalogErrorChanged);
    write(m_isLoadingCommands, false, &Conversation::isLoadingCommandsChanged);
}

void Conversation::runCommandFromDraft()
{
    if (!canRunCommand())
        return;
    const auto command = SlashCommand::parse(m_draft);
    if (!command)
        return;
    // Put back exactly as typed, leading white space included.
    const QString original = m_draft;
    // Clearing the draft raises the revision, so the value passed to runCommand must be read
    // afterwards. If clearing takes it from 7 to 8, then 8 is passed, and anything typed meanwhile
    // makes it differ and keeps the old text from coming back.
    setDraft(QString());
    write(m_sentMessageCount, m_sentMessageCount + 1, &Conversation::sentMessageCountChanged);
    runCommand(*command, original, m_composerRevision, false);
}

void Conversation::runCommand(SlashCommand command, QString original, qint64 restoreRevision, bool confirmed)
{
    if (m_isExecutingCommand)
        return;
    if (!m_activity) {
        setError(VoderiError(VoderiError::Kind::activityUnavailable).message());
        if (m_composerRevision == restoreRevision)
            setDraft(original);
        return;
    }
    // Set before the task starts, so that a second call is turned away while the first still waits
    // for its turn.
    write(m_isExecutingCommand, true, &Conversation::isExecutingCommandChanged);
    setError(std::nullopt);
    setCommandOutput(std::nullopt);
    write(m_steeringNotice, std::nullopt, &Conversation::steeringNoticeChanged);
    detach(executeCommand(std::move(command), std::move(original), restoreRevision, confirmed, lifetime()),
        Failure::report);
}

QCoro::Task<void> Conversation::executeCommand(
    SlashCommand command, QString original, qint64 restoreRevision, bool confirmed, CancellationToken alive)
{
    co_await NextLoopTurn{};
    if (alive.isCancelled())
        co_return;
    std::optional<SlashCommandResult> result;
    std::exception_ptr failure;
    std::shared_ptr<DashboardGateway> connection;
    try {
        // A connection of the command's own: it runs to its end whether or not the chat stays
        // observed (the observation's connection closes with the window's activity).
        const SessionActivity activity = co_await m_client.openActivity(m_id, alive);
        // Held outside the try block so that it can be closed after a failure too; it stays null
        // when opening the activity failed.
        connection = activity.gateway;
        result = co_await m_client.executeCommand(command, m_id, activity, confirmed, alive);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the lifetime check and uses only locals, so the connection is closed even if
    // the conversation was destroyed meanwhile.
    if (connection)
        connection->close();
    if (alive.isCancelled())
        co_return;
    if (result) {
        // A result that cannot be applied takes the same path as a failed request: its error is
        // shown and the typed text may return.
        failure = applyCommandResult(*result, command, original, restoreRevision);
        // The reloaded tools may bring other commands: the next command draft loads them anew.
        if (!failure && (command.name == u"reload-mcp" || command.name == u"reload_mcp"))
            setCommandCatalog(std::nullopt);
    }
    if (failure) {
        setError(failureMessage(failure));
        if (!mayHaveRun(failure) && m_composerRevision == restoreRevision)
            setDraft(original);
    }
    // confirmCommand does nothing while this flag is set, so a confirmation that the result asked
    // for can be accepted only from here on.
    write(m_isExecutingCommand, false, &Conversation::isExecutingCommandChanged);
}

std::exception_ptr Conversation::applyCommandResult(
    const SlashCommandResult &result, const SlashCommand &command, const QString &original, qint64 restoreRevision)
{
    using Result = SlashCommandResult;
    if (const auto *output = std::get_if<Result::Output>(&result.action)) {
        setCommandOutput(CommandOutput{QUuid::createUuid(), command.text(), output->text, std::nullopt});
    } else if (const auto *confirm = std::get_if<Result::Confirm>(&result.action)) {
        // The typed text and its revision travel with the confirmation, so that cancelling or a
        // later failure can still restore the composer.
        setCommandConfirmation(
            CommandConfirmation{QUuid::createUuid(), confirm->command, original, confirm->message, restoreRevision});
    } else if (const auto *send = std::get_if<Result::Send>(&result.action)) {
        // The chat may have become busy while the command was awaited. This is the one case that
        // returns a failure, and the typed command then goes back into an unchanged composer.
        if (isBusy())
            return std::make_exception_ptr(VoderiError(VoderiError::Kind::sessionBusy));
        setCommandOutput(send->notice
                ? std::optional(CommandOutput{QUuid::createUuid(), command.text(), *send->notice, std::nullopt})
                : std::nullopt);
        // The server receives the text; the chat shows the display text, and a refused send puts
        // the typed command back, not the prompt it expanded to.
        this->send(send->text, {}, send->display, restoreRevision, original);
    } else if (const auto *prefill = std::get_if<Result::Prefill>(&result.action)) {
        if (m_composerRevision == restoreRevision)
            setDraft(prefill->text);
        // The output carries the prefill text as well, so it remains available when a changed
        // composer kept it out of the draft.
        setCommandOutput(CommandOutput{QUuid::createUuid(), command.text(),
            prefill->notice.value_or(u"Voderi prepared a draft. Review it before sending."_s), prefill->text});
    } else if (std::holds_alternative<Result::NewChat>(result.action)) {
        setCommandAction(CommandAction::newChat());
    } else {
        setCommandAction(CommandAction::modelPicker());
    }
    return nullptr;
}

void Conversation::confirmCommand()
{
    if (!m_commandConfirmation || m_isExecutingCommand)
        return;
    // Copied first, because the next line empties the member.
    const CommandConfirmation confirmation = *m_commandConfirmation;
    setCommandConfirmation(std::nullopt);
    // Keeps the revision of the first run: text typed while the question was open is not
    // overwritten if the confirmed command fails.
    runCommand(confirmation.command, confirmation.original, confirmation.restoreRevision, true);
}

void Conversation::cancelCommandConfirmation()
{
    if (!m_commandConfirmation)
        return;
    const CommandConfirmation confirmation = *m_commandConfirmation;
    setCommandConfirmation(std::nullopt);
    if (m_composerRevision == confirmation.restoreRevision)
        setDraft(confirmation.original);
}
