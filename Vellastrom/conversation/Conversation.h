#pragma once

#include "api/SessionActivity.h"
#include "api/VoderiClient.h"
#include "async/CancellationToken.h"
#include "async/Clock.h"
#include "async/LifetimeGuard.h"
#include "async/SharedTask.h"
#include "conversation/AttachmentPreviewCache.h"
#include "conversation/CommandAction.h"
#include "conversation/CommandConfirmation.h"
#include "conversation/CommandOutput.h"
#include "conversation/ModelConfirmation.h"
#include "conversation/OutgoingTurn.h"
#include "conversation/PendingApproval.h"
#include "model/ChatAttachment.h"
#include "model/ChatMessage.h"
#include "model/ModelProvider.h"
#include "model/SecureInputRequest.h"
#include "model/ServerEvent.h"
#include "model/SlashCommandCatalog.h"
#include "model/SlashCommandResult.h"
#include "transcript/AssistantReplyStream.h"
#include "transcript/ChatRow.h"
#include "transcript/ChatTurn.h"
#include "transcript/LiveTranscript.h"
#include "transcript/TranscriptProjection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>
#include <optional>

// The live state of one open chat: one session of one bot on one server, reached through its
// VoderiClient. It holds what the chat screen shows (messages grouped into turns and rows, the
// composer, the running turn, the session's activity, context usage, the model choice, pending
// approvals and secure-input requests) and runs every operation of the chat.
//
// Everything lives on the GUI thread. A property notifies only when a write changes its value,
// except commandCatalog, commandConfirmation, commandOutput and modelConfirmation, which notify on
// every write.
// Operations never fail: a failure becomes the text of an error property. Tasks started here hold
// the conversation weakly and end quietly when it is destroyed.
//
// For QML: optional values read as undefined when absent; values and lists of values read as
// maps and lists of maps. The asynchronous operations have two entries: a coroutine for C++
// callers and a "start…" invokable that runs it to its end for the views.
class Conversation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Conversations are made by the application model")

    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(bool isPreview READ isPreview CONSTANT)
    Q_PROPERTY(bool isNewChat READ isNewChat CONSTANT)
    Q_PROPERTY(bool isSwitchingBot READ isSwitchingBot WRITE setSwitchingBot NOTIFY isSwitchingBotChanged)
    Q_PROPERTY(bool hasSubmittedPrompt READ hasSubmittedPrompt NOTIFY hasSubmittedPromptChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messagesChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(QVariantList attachments READ attachmentsForView NOTIFY attachmentsChanged)
    Q_PROPERTY(qint64 composerRevision READ composerRevision NOTIFY composerRevisionChanged)
    Q_PROPERTY(QVariantMap attachmentPreviews READ attachmentPreviewsForView NOTIFY attachmentPreviewsChanged)
    Q_PROPERTY(QVariantMap attachmentErrors READ attachmentErrorsForView NOTIFY attachmentErrorsChanged)
    Q_PROPERTY(QStringList loadingAttachments READ loadingAttachmentsForView NOTIFY loadingAttachmentsChanged)
    Q_PROPERTY(QVariant contextUsed READ contextUsedForView NOTIFY contextUsedChanged)
    Q_PROPERTY(QVariant contextMaximum READ contextMaximumForView NOTIFY contextMaximumChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
    Q_PROPERTY(QVariant commandCatalog READ commandCatalogForView NOTIFY commandCatalogChanged)
    Q_PROPERTY(QVariantList commandSuggestions READ commandSuggestionsForView NOTIFY commandSuggestionsChanged)
    Q_PROPERTY(QVariant commandCatalogError READ commandCatalogErrorForView NOTIFY commandCatalogErrorChanged)
    Q_PROPERTY(bool isLoadingCommands READ isLoadingCommands NOTIFY isLoadingCommandsChanged)
    Q_PROPERTY(bool isExecutingCommand READ isExecutingCommand NOTIFY isExecutingCommandChanged)
    Q_PROPERTY(QVariant commandConfirmation READ commandConfirmationForView NOTIFY commandConfirmationChanged)
    Q_PROPERTY(QVariant commandOutput READ commandOutputForView NOTIFY commandOutputChanged)
    Q_PROPERTY(QVariant commandAction READ commandActionForView NOTIFY commandActionChanged)
    Q_PROPERTY(QVariant activity READ activityForView NOTIFY activityChanged)
    Q_PROPERTY(QVariant activityError READ activityErrorForView NOTIFY activityErrorChanged)
    Q_PROPERTY(bool isSteering READ isSteering NOTIFY isSteeringChanged)
    Q_PROPERTY(QVariant steeringNotice READ steeringNoticeForView NOTIFY steeringNoticeChanged)
    Q_PROPERTY(int sentMessageCount READ sentMessageCount NOTIFY sentMessageCountChanged)
    Q_PROPERTY(int completedReplyCount READ completedReplyCount NOTIFY completedReplyCountChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isLoadingEarlierMessages READ isLoadingEarlierMessages NOTIFY isLoadingEarlierMessagesChanged)
    Q_PROPERTY(QVariant historyError READ historyErrorForView NOTIFY historyErrorChanged)
    Q_PROPERTY(QVariant error READ errorForView WRITE setErrorFromView NOTIFY errorChanged)
    Q_PROPERTY(QString modelName READ modelName NOTIFY modelNameChanged)
    Q_PROPERTY(QVariant selectedModel READ selectedModelForView NOTIFY selectedModelChanged)
    Q_PROPERTY(QVariantList modelProviders READ modelProvidersForView NOTIFY modelProvidersChanged)
    Q_PROPERTY(bool isLoadingModels READ isLoadingModels NOTIFY isLoadingModelsChanged)
    Q_PROPERTY(bool isChangingModel READ isChangingModel NOTIFY isChangingModelChanged)
    Q_PROPERTY(QVariant modelError READ modelErrorForView NOTIFY modelErrorChanged)
    Q_PROPERTY(QVariant modelNotice READ modelNoticeForView NOTIFY modelNoticeChanged)
    Q_PROPERTY(QVariant modelConfirmation READ modelConfirmationForView NOTIFY modelConfirmationChanged)
    Q_PROPERTY(QVariantList approvals READ approvalsForView NOTIFY approvalsChanged)
    Q_PROPERTY(bool isResolvingApproval READ isResolvingApproval NOTIFY isResolvingApprovalChanged)
    Q_PROPERTY(QVariantList secureInputs READ secureInputsForView NOTIFY secureInputsChanged)
    Q_PROPERTY(QVariant resolvingSecureInputID READ resolvingSecureInputIDForView NOTIFY resolvingSecureInputIDChanged)
    Q_PROPERTY(QVariant runID READ runIDForView NOTIFY runIDChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // Derived values.
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool hasSessionActivity READ hasSessionActivity NOTIFY hasSessionActivityChanged)
    Q_PROPERTY(bool isCheckingActivity READ isCheckingActivity NOTIFY isCheckingActivityChanged)
    Q_PROPERTY(bool canSwitchBot READ canSwitchBot NOTIFY canSwitchBotChanged)
    Q_PROPERTY(bool canSteer READ canSteer NOTIFY canSteerChanged)
    Q_PROPERTY(bool isCommandDraft READ isCommandDraft NOTIFY isCommandDraftChanged)
    Q_PROPERTY(bool canRunCommand READ canRunCommand NOTIFY canRunCommandChanged)
    Q_PROPERTY(bool needsUserInput READ needsUserInput NOTIFY needsUserInputChanged)
    Q_PROPERTY(QVariant pendingApproval READ pendingApprovalForView NOTIFY pendingApprovalChanged)
    Q_PROPERTY(QVariant contextUsageText READ contextUsageTextForView NOTIFY contextUsageTextChanged)

public:
    // The answer of a send in preview mode.
    static const QString previewAnswer;

    // Sends nothing and starts nothing. A missing model name shows "Preview model" in preview
    // mode and "Choose model" otherwise. Timers run on the clock of the client's server.
    Conversation(QString id, VoderiClient client, bool isPreview, std::optional<QString> modelName, bool isNewChat,
        QObject *parent = nullptr);
    ~Conversation() override;

    const QString &id() const { return m_id; }
    const VoderiClient &client() const { return m_client; }
    bool isPreview() const { return m_isPreview; }
    bool isNewChat() const { return m_isNewChat; }

    bool isSwitchingBot() const { return m_isSwitchingBot; }
    void setSwitchingBot(bool switching);
    bool hasSubmittedPrompt() const { return m_hasSubmittedPrompt; }

    // The chat as shown: the server history with the live turns merged in, and its grouping.
    // Copies share their chunks, and a change copies only the chunks it touches.
    const ChunkedList<ChatMessage> &messages() const { return m_messages; }
    const ChunkedList<ChatTurn> &turns() const { return m_projection.turns(); }
    const ChunkedList<ChatRow> &rows() const { return m_projection.rows(); }
    int messageCount() const { return int(m_messages.size()); }
    // Regroups turns and rows on every call, equal list or not.
    void setMessages(ChunkedList<ChatMessage> messages);

    // The composer. Every write of the draft or the attachments raises the composer revision, so
    // that an operation that took the composer's content puts it back only over an unchanged one.
    const QString &draft() const { return m_draft; }
    const QList<ChatAttachment> &attachments() const { return m_attachments; }
    qint64 composerRevision() const { return m_composerRevision; }
    void setDraft(QString draft);
    void setAttachments(QList<ChatAttachment> attachments);
    // Appends within 10 attachments and 20,971,520 bytes together; otherwise sets error.
    void addAttachment(ChatAttachment attachment);
    void removeAttachment(const QUuid &id);
    // The id as the attachments list shows it.
    Q_INVOKABLE void removeAttachment(const QString &id);

    // Downloaded data of message attachments that do not carry their bytes, by attachment id.
    const QHash<QString, QByteArray> &attachmentPreviews() const { return m_attachmentPreviews.entries(); }
    const QHash<QString, QString> &attachmentErrors() const { return m_attachmentErrors; }
    const QSet<QString> &loadingAttachments() const { return m_loadingAttachments; }
    void setAttachmentPreviews(const QHash<QString, QByteArray> &previews);
    void setAttachmentErrors(QHash<QString, QString> errors);
    // Downloads one attachment's bytes unless it carries them, has them, is loading them, or
    // failed before (force retries a failure). Never fails: a failure is kept per attachment.
    QCoro::Task<void> loadAttachmentPreview(MessageAttachment attachment, bool force);

    const std::optional<qint64> &contextUsed() const { return m_contextUsed; }
    const std::optional<qint64> &contextMaximum() const { return m_contextMaximum; }

    bool isSending() const { return m_isSending; }
    void setSending(bool sending);
    const std::optional<SessionActivity> &activity() const { return m_activity; }
    void setActivity(std::optional<SessionActivity> activity);
    const std::optional<QString> &activityError() const { return m_activityError; }
    bool isSteering() const { return m_isSteering; }
    const std::optional<QString> &steeringNotice() const { return m_steeringNotice; }
    int sentMessageCount() const { return m_sentMessageCount; }
    int completedReplyCount() const { return m_completedReplyCount; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingEarlierMessages() const { return m_isLoadingEarlierMessages; }
    const std::optional<QString> &historyError() const { return m_historyError; }

    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);

    // Slash commands.
    const std::optional<SlashCommandCatalog> &commandCatalog() const { return m_commandCatalog; }
    const std::optional<QString> &commandCatalogError() const { return m_commandCatalogError; }
    bool isLoadingCommands() const { return m_isLoadingCommands; }
    bool isExecutingCommand() const { return m_isExecutingCommand; }
    const std::optional<CommandConfirmation> &commandConfirmation() const { return m_commandConfirmation; }
    const std::optional<CommandOutput> &commandOutput() const { return m_commandOutput; }
    const std::optional<CommandAction> &commandAction() const { return m_commandAction; }
    void setCommandConfirmation(std::optional<CommandConfirmation> confirmation);
    void setCommandOutput(std::optional<CommandOutput> output);
    // The chat screen clears an action once it has performed it.
    void setCommandAction(std::optional<CommandAction> action);
    // Loads the session's catalog for the suggestions; without force only when none is held.
    QCoro::Task<void> loadCommands(bool force);
    // Runs the draft as a command when canRunCommand allows it; the typed text returns to an
    // unchanged composer when the command fails without having possibly run.
    Q_INVOKABLE void runCommandFromDraft();
    // Starts the command task and returns at once.
    void runCommand(SlashCommand command, QString original, qint64 restoreRevision, bool confirmed);
    Q_INVOKABLE void confirmCommand();
    Q_INVOKABLE void cancelCommandConfirmation();

    // Models.
    const QString &modelName() const { return m_modelName; }
    const std::optional<ModelSelection> &selectedModel() const { return m_selectedModel; }
    const QList<ModelProvider> &modelProviders() const { return m_modelProviders; }
    bool isLoadingModels() const { return m_isLoadingModels; }
    bool isChangingModel() const { return m_isChangingModel; }
    const std::optional<QString> &modelError() const { return m_modelError; }
    const std::optional<QString> &modelNotice() const { return m_modelNotice; }
    const std::optional<ModelConfirmation> &modelConfirmation() const { return m_modelConfirmation; }
    void setModelConfirmation(std::optional<ModelConfirmation> confirmation);
    // Fills modelProviders and, when the server names one, the current selection.
    QCoro::Task<void> loadModels();
    // True when a selection was applied. Refused while the chat is busy or loading, before its
    // activity is known, and for a model that modelProviders does not offer.
    QCoro::Task<bool> changeModel(ModelSelection selection, bool confirmed);

    // Requests of the running turn.
    const QList<PendingApproval> &approvals() const { return m_approvals; }
    bool isResolvingApproval() const { return m_isResolvingApproval; }
    const QList<SecureInputRequest> &secureInputs() const { return m_secureInputs; }
    void setSecureInputs(QList<SecureInputRequest> requests);
    const std::optional<QString> &resolvingSecureInputID() const { return m_resolvingSecureInputID; }
    // Answers the first pending approval with one of its choices on the run's gateway.
    QCoro::Task<void> resolveApproval(QString choice);
    // Answers the first pending secure-input request; an empty value skips it. Over a connection
    // that is not encrypted a value is sent only when confirmedUnencrypted says the user agreed.
    // The value is passed on once and kept nowhere.
    QCoro::Task<void> submitSecureInput(SecureInputRequest request, QString value, bool confirmedUnencrypted = false);

    const std::optional<QString> &runID() const { return m_runID; }
    const QString &status() const { return m_status; }

    // The composer's send action: a command draft runs as a command; while the chat is busy the
    // draft steers the running reply; otherwise it is sent as a new message.
    Q_INVOKABLE void submit();
    // Shows the user's message at once and starts the turn task. A refused send puts restoreDraft
    // (or else display) and the attachments back into an unchanged composer.
    void send(QString input, QList<ChatAttachment> attachments, QString display, qint64 revision,
        std::optional<QString> restoreDraft);
    // The running turn, if any. Cancelling it ends the turn's task cooperatively.
    bool hasTask() const { return m_task.has_value(); }
    void cancelTask();

    // Stops the running reply on the server, or cancels the local send when the server knows no
    // run yet.
    QCoro::Task<void> stop();
    // Sends the draft into the running reply; returns at once.
    void steer();

    // Applies one event of the running turn's stream.
    void handle(const ServerEvent &event);

    // While the chat is shown: follows the session's activity, reads the context usage once and
    // keeps the history fresh, until the token is cancelled or the polling stops on a sign-in
    // failure. Returns at once in preview mode.
    QCoro::Task<void> observeSession(CancellationToken token = {});
    // Reloads the history; overlapping callers share one read.
    QCoro::Task<void> refreshHistory(CancellationToken token = {});
    // Takes the context counters from a usage object when they are present and valid.
    void applyUsage(const JSONValue &usage);

    // Derived values.
    bool isBusy() const;
    bool hasSessionActivity() const;
    bool isCheckingActivity() const;
    // Only a new chat that has submitted nothing, has no messages and is idle.
    bool canSwitchBot() const;
    bool canSteer() const;
    bool isCommandDraft() const;
    bool canRunCommand() const;
    bool needsUserInput() const;
    std::optional<PendingApproval> pendingApproval() const;
    // "12K/200K": context used and its maximum in compact notation.
    std::optional<QString> contextUsageText() const;

    // Entries for the views: each starts the operation and lets it run to its end.
    Q_INVOKABLE void startLoadingCommands(bool force);
    Q_INVOKABLE void clearCommandOutput();
    Q_INVOKABLE void clearCommandAction();
    // The session stays observed while any of its observers (the screens that show it, each by
    // its own key) wants it: a start restarts the one observation for all, and the observation
    // ends with the last observer's stop.
    void startObservingSession(const QObject *observer = nullptr);
    void stopObservingSession(const QObject *observer = nullptr);
    Q_INVOKABLE void startStopping();
    Q_INVOKABLE void startLoadingModels();
    Q_INVOKABLE void startChangingModel(const QString &provider, const QString &model, bool confirmed);
    Q_INVOKABLE void clearModelConfirmation();
    Q_INVOKABLE void startResolvingApproval(const QString &choice);
    // The request as the secureInputs list shows it.
    Q_INVOKABLE void startSubmittingSecureInput(
        const QVariantMap &request, const QString &value, bool confirmedUnencrypted);
    Q_INVOKABLE bool isEncryptedConnection() const;

Q_SIGNALS:
    void isSwitchingBotChanged();
    void hasSubmittedPromptChanged();
    void messagesChanged();
    void turnsChanged();
    void rowsChanged();
    void draftChanged();
    void attachmentsChanged();
    void composerRevisionChanged();
    void attachmentPreviewsChanged();
    void attachmentErrorsChanged();
    void loadingAttachmentsChanged();
    void contextUsedChanged();
    void contextMaximumChanged();
    void isSendingChanged();
    void commandCatalogChanged();
    void commandSuggestionsChanged();
    void commandCatalogErrorChanged();
    void isLoadingCommandsChanged();
    void isExecutingCommandChanged();
    void commandConfirmationChanged();
    void commandOutputChanged();
    void commandActionChanged();
    void activityChanged();
    void activityErrorChanged();
    void isSteeringChanged();
    void steeringNoticeChanged();
    void sentMessageCountChanged();
    void completedReplyCountChanged();
    void isLoadingChanged();
    void isLoadingEarlierMessagesChanged();
    void historyErrorChanged();
    void errorChanged();
    void modelNameChanged();
    void selectedModelChanged();
    void modelProvidersChanged();
    void isLoadingModelsChanged();
    void isChangingModelChanged();
    void modelErrorChanged();
    void modelNoticeChanged();
    void modelConfirmationChanged();
    void approvalsChanged();
    void isResolvingApprovalChanged();
    void secureInputsChanged();
    void resolvingSecureInputIDChanged();
    void runIDChanged();
    void statusChanged();
    void isBusyChanged();
    void hasSessionActivityChanged();
    void isCheckingActivityChanged();
    void canSwitchBotChanged();
    void canSteerChanged();
    void isCommandDraftChanged();
    void canRunCommandChanged();
    void needsUserInputChanged();
    void pendingApprovalChanged();
    void contextUsageTextChanged();

private:
    // The derived values as last announced, to notify only their real changes.
    struct DerivedValues
    {
        bool isBusy = false;
        bool hasSessionActivity = false;
        bool isCheckingActivity = false;
        bool canSwitchBot = false;
        bool canSteer = false;
        bool isCommandDraft = false;
        bool canRunCommand = false;
        bool needsUserInput = false;
        std::optional<PendingApproval> pendingApproval;
        std::optional<QString> contextUsageText;
    };

    struct HistoryRead
    {
        QUuid id;
        SharedTask<void> task;
        // Cancelled when the read's owner gave up; waiting callers then start a read of their own.
        CancellationSource cancellation;
    };

    // Stores the value; notifies and re-announces the derived values only when it changed.
    template <typename T> void write(T &member, std::type_identity_t<T> value, void (Conversation::*changed)())
    {
        if (member == value)
            return;
        member = std::move(value);
        Q_EMIT(this->*changed)();
        refreshDerived();
    }
    // Stores the value and notifies, equal or not.
    template <typename T> void writeAlways(T &member, std::type_identity_t<T> value, void (Conversation::*changed)())
    {
        member = std::move(value);
        Q_EMIT(this->*changed)();
        refreshDerived();
    }
    DerivedValues derivedValues() const;
    void refreshDerived();
    void raiseComposerRevision();
    void regroup();
    // After m_messages changed from `unchanged` on up to its last `unchangedAtEnd` (or not at
    // all): notifies and regroups.
    void messagesReplaced(bool changed, qsizetype unchanged, qsizetype unchangedAtEnd = 0);
    CancellationToken lifetime() const { return m_lifetime.token(); }

    // The life of a turn.
    QCoro::Task<void> runTurn(OutgoingTurn turn, CancellationToken cancellation, CancellationToken alive);
    QCoro::Task<void> completeTurn(CancellationToken cancellation, CancellationToken alive);
    QCoro::Task<void> failTurn(
        std::exception_ptr failure, OutgoingTurn turn, CancellationToken cancellation, CancellationToken alive);
    void finishCompletedTurn();
    void endTurn();
    void presentReply();
    std::optional<ChatMessage> sealReply(std::optional<QString> text, bool alreadyStreamed);
    void flushPresentation();
    // Whether the messages shown are the live transcript's.
    bool showsTranscript() const;
    QCoro::Task<void> presentLater(CancellationToken cancellation, CancellationToken alive);
    static QCoro::Task<void> deliverEvent(QPointer<Conversation> conversation, ServerEvent event);

    // Events.
    void startTool(const JSONValue &json);
    void applyToolEvent(const JSONValue &json, bool failed);
    void completeReply(const JSONValue &json);
    void requestSecureInput(const JSONValue &json);
    void cancelRequest(const JSONValue &json);
    bool isOwnSession(const QString &sessionID) const;
    void reloadHistoryLater();
    QCoro::Task<void> reloadHistory(CancellationToken alive);
    void forgetRetiredTools();

    // History, activity and usage.
    void endSessionObservation();
    QCoro::Task<void> observeActivity(CancellationToken token, CancellationToken alive);
    void applyActivity(const SessionActivity &activity, const QUuid &observation);
    void endActivityObservation(const QUuid &observation);
    QCoro::Task<void> loadUsage(CancellationToken token, CancellationToken alive);
    QCoro::Task<void> keepHistoryFresh(CancellationToken token, CancellationToken alive);
    QCoro::Task<void> readHistory(CancellationToken token, CancellationToken alive);
    static QCoro::Task<void> deliverPage(
        QPointer<Conversation> conversation, ChunkedList<ChatMessage> page, CancellationToken token);
    static QCoro::Task<void> deliverActivity(
        QPointer<Conversation> conversation, SessionActivity activity, QUuid observation);
    void applyPage(const ChunkedList<ChatMessage> &page);
    void applyHistory(const ChunkedList<ChatMessage> &history);
    void finishHistoryRead(const QUuid &id);
    void endHistoryLoading();
    QCoro::Task<void> sleep(Clock::Duration duration, CancellationToken token);

    // Commands.
    QCoro::Task<void> executeCommand(
        SlashCommand command, QString original, qint64 restoreRevision, bool confirmed, CancellationToken alive);
    // The failure to report, if the result cannot be applied.
    std::exception_ptr applyCommandResult(
        const SlashCommandResult &result, const SlashCommand &command, const QString &original, qint64 restoreRevision);
    void setCommandCatalog(std::optional<SlashCommandCatalog> catalog);

    // Steering.
    QCoro::Task<void> deliverSteering(
        QString text, std::optional<SessionActivity> snapshot, qint64 revision, CancellationToken alive);

    // Maps of id, name (as the user is to see it, see visibleFileName), mimeType and size.
    QVariantList attachmentsForView() const;
    QVariantMap attachmentPreviewsForView() const;
    QVariantMap attachmentErrorsForView() const;
    QStringList loadingAttachmentsForView() const;
    QVariant commandCatalogForView() const;
    QVariantList commandSuggestionsForView() const;
    QVariant commandCatalogErrorForView() const;
    QVariant commandConfirmationForView() const;
    QVariant commandOutputForView() const;
    QVariant commandActionForView() const;
    QVariant contextUsedForView() const;
    QVariant contextMaximumForView() const;
    QVariant activityForView() const;
    QVariant activityErrorForView() const;
    QVariant steeringNoticeForView() const;
    QVariant historyErrorForView() const;
    QVariant errorForView() const;
    void setErrorFromView(const QVariant &error);
    QVariant selectedModelForView() const;
    QVariantList modelProvidersForView() const;
    QVariant modelErrorForView() const;
    QVariant modelNoticeForView() const;
    QVariant modelConfirmationForView() const;
    QVariantList approvalsForView() const;
    QVariantList secureInputsForView() const;
    QVariant resolvingSecureInputIDForView() const;
    QVariant runIDForView() const;
    QVariant pendingApprovalForView() const;
    QVariant contextUsageTextForView() const;

    const QString m_id;
    const VoderiClient m_client;
    const bool m_isPreview;
    const bool m_isNewChat;
    std::shared_ptr<Clock> m_clock;
    bool m_isSwitchingBot = false;
    bool m_hasSubmittedPrompt = false;
    ChunkedList<ChatMessage> m_messages;
    // Whether m_messages holds the live transcript's messages as of its last clearChanges().
    bool m_messagesFollowTranscript = false;
    TranscriptProjection m_projection;
    QString m_draft;
    QList<ChatAttachment> m_attachments;
    qint64 m_composerRevision = 0;
    AttachmentPreviewCache m_attachmentPreviews;
    QHash<QString, QString> m_attachmentErrors;
    QSet<QString> m_loadingAttachments;
    std::optional<qint64> m_contextUsed;
    std::optional<qint64> m_contextMaximum;
    bool m_isSending = false;
    std::optional<SlashCommandCatalog> m_commandCatalog;
    std::optional<QString> m_commandCatalogError;
    bool m_isLoadingCommands = false;
    bool m_isExecutingCommand = false;
    std::optional<CommandConfirmation> m_commandConfirmation;
    std::optional<CommandOutput> m_commandOutput;
    std::optional<CommandAction> m_commandAction;
    std::optional<SessionActivity> m_activity;
    std::optional<QString> m_activityError;
    bool m_isSteering = false;
    std::optional<QString> m_steeringNotice;
    int m_sentMessageCount = 0;
    int m_completedReplyCount = 0;
    bool m_isLoading = false;
    bool m_isLoadingEarlierMessages = false;
    std::optional<QString> m_historyError;
    std::optional<QString> m_error;
    // The text of an error that a later successful history read may clear.
    std::optional<QString> m_recoverableSendError;
    QString m_modelName;
    std::optional<ModelSelection> m_selectedModel;
    QList<ModelProvider> m_modelProviders;
    bool m_isLoadingModels = false;
    bool m_isChangingModel = false;
    std::optional<QString> m_modelError;
    std::optional<QString> m_modelNotice;
    std::optional<ModelConfirmation> m_modelConfirmation;
    QList<PendingApproval> m_approvals;
    bool m_isResolvingApproval = false;
    QList<SecureInputRequest> m_secureInputs;
    std::optional<QString> m_resolvingSecureInputID;
    std::optional<QString> m_runID;
    QString m_status;
    // The whole history has been read once.
    bool m_loaded = false;
    std::optional<CancellationSource> m_task;
    LiveTranscript m_transcript;
    std::optional<QUuid> m_activeTurn;
    std::optional<HistoryRead> m_historyRead;
    AssistantReplyStream m_replyStream;
    std::optional<CancellationSource> m_presentation;
    std::optional<ChatMessage> m_completedReply;
    ChatTurn::LiveTools m_toolsByTurn;
    // Anchors of ended turns whose tools stay until their live turn retires.
    QHash<QString, QUuid> m_endedToolTurns;
    std::optional<QString> m_activeTurnAnchor;
    std::optional<QUuid> m_activityObservation;
    std::optional<CancellationSource> m_sessionObservation;
    QList<const QObject *> m_sessionObservers;
    DerivedValues m_derived;
    // Last, so that it is destroyed first: its cancellation ends every task while the members
    // still exist.
    LifetimeGuard m_lifetime;
};
