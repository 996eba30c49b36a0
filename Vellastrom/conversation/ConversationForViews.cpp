// What the views read and start: values as QML maps and lists, optionals as undefined when
// absent, and the asynchronous operations run to their end.
#include "async/Detach.h"
#include "conversation/Conversation.h"
#include "conversation/Failure.h"
#include "text/FileNameText.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

namespace {

// Turns the conversation's state into values QML can read, and gives the views plain methods to
// start its coroutines. The getters build a fresh copy on each call, so a view that changes what
// it received does not change the conversation. The start methods return without a result: they
// detach a task and hand its failures to Failure::report, and the outcome shows up in the members
// the getters read. Session observation also keeps a list of observers, and one running
// observation is shared among them.
template <typename T> QVariant optionalVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QVariantMap selectionVariant(const ModelSelection &selection)
{
    return {{u"provider"_s, selection.provider}, {u"model"_s, selection.model}};
}

// The views learn the outcome from the properties.
QCoro::Task<void> withoutResult(QCoro::Task<bool> task)
{
    // The result is dropped here, which gives the task the void form the other detached operations
    // have.
    co_await task;
}

QVariantMap secureInputVariant(const SecureInputRequest &request)
{
    return {{u"id"_s, request.id}, {u"sessionID"_s, request.sessionID},
        {u"environmentVariable"_s, request.environmentVariable}, {u"prompt"_s, request.prompt}};
}

} // namespace

QVariantList Conversation::attachmentsForView() const
{
    QVariantList list;
    for (const ChatAttachment &attachment : m_attachments) {
        // The id goes out as text, the form that removeAttachment parses back into a UUID.
        list.append(QVariantMap{{u"id"_s, uuidText(attachment.id)}, {u"name"_s, visibleFileName(attachment.name)},
            {u"mimeType"_s, attachment.mimeType}, {u"size"_s, qint64(attachment.data.size())}});
    }
    return list;
}

QVariantMap Conversation::attachmentPreviewsForView() const
{
    QVariantMap map;
    for (auto it = attachmentPreviews().cbegin(); it != attachmentPreviews().cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariantMap Conversation::attachmentErrorsForView() const
{
    QVariantMap map;
    for (auto it = m_attachmentErrors.cbegin(); it != m_attachmentErrors.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QStringList Conversation::loadingAttachmentsForView() const
{
    QStringList ids(m_loadingAttachments.cbegin(), m_loadingAttachments.cend());
    // A set has no fixed order, so sorting keeps the list the same for the same ids.
    ids.sort();
    return ids;
}

QVariant Conversation::commandCatalogForView() const
{
    // No catalog gives an invalid variant, which differs from a loaded catalog whose items list is
    // empty.
    if (!m_commandCatalog)
        return {};
    QVariantList items;
    for (const SlashCommandCatalog::Item &item : m_commandCatalog->items()) {
        items.append(QVariantMap{
            {u"name"_s, item.name}, {u"description"_s, item.description}, {u"unavailable"_s, item.unavailable}});
    }
    QVariantMap catalog{{u"items"_s, items}};
    // The warning key is left out when there is no warning, so a view reading it finds undefined.
    if (const auto &warning = m_commandCatalog->warning())
        catalog.insert(u"warning"_s, *warning);
    return catalog;
}

QVariantList Conversation::commandSuggestionsForView() const
{
    QVariantList suggestions;
    if (!m_commandCatalog)
        return suggestions;
    // The suggestions depend on the current draft, so the result changes as the user types.
    for (const SlashCommandCatalog::Item &item : m_commandCatalog->suggestions(m_draft))
        suggestions.append(QVariantMap{{u"name"_s, item.name}, {u"description"_s, item.description}});
    return suggestions;
}

QVariant Conversation::commandCatalogErrorForView() const
{
    return optionalVariant(m_commandCatalogError);
}

QVariant Conversation::commandConfirmationForView() const
{
    return m_commandConfirmation ? QVariant(m_commandConfirmation->toVariant()) : QVariant();
}

QVariant Conversation::commandOutputForView() const
{
    return m_commandOutput ? QVariant(m_commandOutput->toVariant()) : QVariant();
}

QVariant Conversation::commandActionForView() const
{
    return m_commandAction ? QVariant(m_commandAction->toVariant()) : QVariant();
}

QVariant Conversation::contextUsedForView() const
{
    return optionalVariant(m_contextUsed);
}

QVariant Conversation::contextMaximumForView() const
{
    return optionalVariant(m_contextMaximum);
}

QVariant Conversation::activityForView() const
{
    if (!m_activity)
        return {};
    // The state is sent as text, so the views do not depend on the enum's numeric values.
    return QVariantMap{{u"state"_s, SessionActivity::stateText(m_activity->state)},
        {u"runtimeID"_s, m_activity->runtimeID}, {u"sessionID"_s, m_activity->sessionID},
        {u"profileID"_s, m_activity->profileID}};
}

QVariant Conversation::activityErrorForView() const
{
    return optionalVariant(m_activityError);
}

QVariant Conversation::steeringNoticeForView() const
{
    return optionalVariant(m_steeringNotice);
}

QVariant Conversation::historyErrorForView() const
{
    return optionalVariant(m_historyError);
}

QVariant Conversation::errorForView() const
{
    return optionalVariant(m_error);
}

// Lets a view clear the error by assigning null or undefined. Any other value is stored as its
// text, so an empty string sets an empty error and does not clear it.
void Conversation::setErrorFromView(const QVariant &error)
{
    if (error.isNull() || !error.isValid())
        setError(std::nullopt);
    else
        setError(error.toString());
}

QVariant Conversation::selectedModelForView() const
{
    return m_selectedModel ? QVariant(selectionVariant(*m_selectedModel)) : QVariant();
}

QVariantList Conversation::modelProvidersForView() const
{
    QVariantList list;
    // The models are nested under their provider, and each one repeats its provider, so a single
    // entry holds both values that startChangingModel needs.
    for (const ModelProvider &provider : m_modelProviders) {
        QVariantList models;
        for (const ModelSelection &model : provider.models)
            models.append(selectionVariant(model));
        list.append(QVariantMap{{u"id"_s, provider.id}, {u"name"_s, provider.name}, {u"models"_s, models}});
    }
    return list;
}

QVariant Conversation::modelErrorForView() const
{
    return optionalVariant(m_modelError);
}

QVariant Conversation::modelNoticeForView() const
{
    return optionalVariant(m_modelNotice);
}

QVariant Conversation::modelConfirmationForView() const
{
    return m_modelConfirmation ? QVariant(m_modelConfirmation->toVariant()) : QVariant();
}

QVariantList Conversation::approvalsForView() const
{
    QVariantList list;
    for (const PendingApproval &approval : m_approvals)
        list.append(approval.toVariant());
    return list;
}

QVariantList Conversation::secureInputsForView() const
{
    QVariantList list;
    for (const SecureInputRequest &request : m_secureInputs)
        list.append(secureInputVariant(request));
    return list;
}

QVariant Conversation::resolvingSecureInputIDForView() const
{
    return optionalVariant(m_resolvingSecureInputID);
}

QVariant Conversation::runIDForView() const
{
    return optionalVariant(m_runID);
}

QVariant Conversation::pendingApprovalForView() const
{
    // Held in a local so that the presence test and the conversion see the same approval.
    const auto approval = pendingApproval();
    return approval ? QVariant(approval->toVariant()) : QVariant();
}

QVariant Conversation::contextUsageTextForView() const
{
    return optionalVariant(contextUsageText());
}

void Conversation::startLoadingCommands(bool force)
{
    detach(loadCommands(force), Failure::report);
}

void Conversation::clearCommandOutput()
{
    setCommandOutput(std::nullopt);
}

void Conversation::clearCommandAction()
{
    setCommandAction(std::nullopt);
}

// Registers the observer and restarts the observation, even when one is already running. A new
// view therefore gets an immediate history refresh and does not wait out a back-off of up to 15
// seconds.
void Conversation::startObservingSession(const QObject *observer)
{
    // An observer is listed once however often it starts, so a single stop is enough to remove it.
    if (!m_sessionObservers.contains(observer))
        m_sessionObservers.append(observer);
    // The earlier observation is cancelled before its source is replaced, otherwise two would poll
    // side by side. It may still be winding down when the next begins; observeActivity tags each
    // run with its own id, so the late one cannot clear the new activity.
    endSessionObservation();
    // Linked to the conversation's lifetime, so the observation ends with the conversation even if
    // no view stops it.
    m_sessionObservation = CancellationSource::linkedTo({lifetime()});
    detach(observeSession(m_sessionObservation->token()), Failure::report);
}

// Ends the observation only when the last observer has left. With two views open, closing one
// leaves the polling running for the other.
void Conversation::stopObservingSession(const QObject *observer)
{
    m_sessionObservers.removeAll(observer);
    if (m_sessionObservers.isEmpty())
        endSessionObservation();
}

void Conversation::endSessionObservation()
{
    // Cancelling must come before the reset: dropping the source first would leave nothing to
    // cancel the running tasks with.
    if (m_sessionObservation)
        m_sessionObservation->cancel();
    m_sessionObservation.reset();
}

void Conversation::startStopping()
{
    detach(stop(), Failure::report);
}

void Conversation::startLoadingModels()
{
    detach(loadModels(), Failure::report);
}

// The confirmed flag is passed on to changeModel, whose yes or no result is dropped.
void Conversation::startChangingModel(const QString &provider, const QString &model, bool confirmed)
{
    const ModelSelection selection{provider, model};
    detach(withoutResult(changeModel(selection, confirmed)), Failure::report);
}

void Conversation::clearModelConfirmation()
{
    setModelConfirmation(std::nullopt);
}

void Conversation::startResolvingApproval(const QString &choice)
{
    detach(resolveApproval(choice), Failure::report);
}

// Takes back the map that a view received from secureInputsForView, together with the value the
// user entered.
void Conversation::startSubmittingSecureInput(
    const QVariantMap &request, const QString &value, bool confirmedUnencrypted)
{
    // The keys must match those written by secureInputVariant, since a missing key silently
    // becomes an empty string. Rebuilding the request from the map passes on the one the user
    // actually saw, even if the pending list has changed since.
    SecureInputRequest shown{request.value(u"id"_s).toString(), request.value(u"sessionID"_s).toString(),
        request.value(u"environmentVariable"_s).toString(), request.value(u"prompt"_s).toString()};
    detach(submitSecureInput(std::move(shown), value, confirmedUnencrypted), Failure::report);
}
