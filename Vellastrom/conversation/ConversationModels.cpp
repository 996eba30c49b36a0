// The chat's model: the models offered and changing to another one.
#include "conversation/Conversation.h"
#include "support/FailureMessage.h"

using namespace Qt::StringLiterals;

namespace {

// Preview mode offers two models of its own and asks no server.
QList<ModelProvider> previewCatalog()
{
    const QString provider = u"preview"_s;
    return {ModelProvider{provider, u"Preview"_s,
        {ModelSelection{provider, u"Preview model"_s}, ModelSelection{provider, u"Preview fast model"_s}}}};
}

} // namespace

// The provider list, the selected model and its name are written only after the read succeeds, so
// a failed read leaves what was shown before and adds an error beside it.
QCoro::Task<void> Conversation::loadModels()
{
    // The flag is set before the await below, so a second call during a read returns here and two
    // answers can't overwrite each other.
    if (m_isLoadingModels)
        co_return;
    write(m_isLoadingModels, true, &Conversation::isLoadingModelsChanged);
    write(m_modelError, std::nullopt, &Conversation::modelErrorChanged);
    write(m_modelNotice, std::nullopt, &Conversation::modelNoticeChanged);
    if (m_isPreview) {
        write(m_modelProviders, previewCatalog(), &Conversation::modelProvidersChanged);
        write(m_isLoadingModels, false, &Conversation::isLoadingModelsChanged);
        co_return;
    }
    // The token is a local copy, so it can still be asked after the await, when the conversation
    // itself may be gone.
    const CancellationToken alive = lifetime();
    std::optional<ModelCatalog> catalog;
    std::exception_ptr failure;
    try {
        catalog = co_await m_client.modelOptions(m_id, alive);
    } catch (...) {
        failure = std::current_exception();
    }
    // Past the end of the lifetime no member may be touched, not even to clear the loading flag.
    if (alive.isCancelled())
        co_return;
    if (catalog) {
        write(m_modelProviders, catalog->providers, &Conversation::modelProvidersChanged);
        // A catalog without a current model leaves the selection and the name as they are.
        if (catalog->current) {
            write(m_selectedModel, catalog->current, &Conversation::selectedModelChanged);
            write(m_modelName, catalog->current->model, &Conversation::modelNameChanged);
        }
    } else {
        write(m_modelError, failureMessage(failure), &Conversation::modelErrorChanged);
    }
    write(m_isLoadingModels, false, &Conversation::isLoadingModelsChanged);
}

// True means that the new model was applied. False covers a refused call, a failure and a request
// for confirmation; the last two show in m_modelError and in the model confirmation.
QCoro::Task<bool> Conversation::changeModel(ModelSelection selection, bool confirmed)
{
    if (isBusy() || m_isExecutingCommand || !hasSessionActivity() || m_isLoading || m_isChangingModel)
        co_return false;
    // Only a selection from the loaded list passes, so nothing can be changed while
    // m_modelProviders is empty.
    const bool offered = std::any_of(m_modelProviders.cbegin(), m_modelProviders.cend(),
        [&](const ModelProvider &provider) { return provider.models.contains(selection); });
    if (!offered)
        co_return false;
    // Set before the await: it turns away a second change through the check above, and submit()
    // starts no new send while it is set.
    write(m_isChangingModel, true, &Conversation::isChangingModelChanged);
    write(m_modelError, std::nullopt, &Conversation::modelErrorChanged);
    write(m_modelNotice, std::nullopt, &Conversation::modelNoticeChanged);
    setModelConfirmation(std::nullopt);
    if (m_isPreview) {
        write(m_selectedModel, selection, &Conversation::selectedModelChanged);
        write(m_modelName, selection.model, &Conversation::modelNameChanged);
        write(m_isChangingModel, false, &Conversation::isChangingModelChanged);
        co_return true;
    }

    const CancellationToken alive = lifetime();
    std::optional<ModelChangeResult> result;
    std::exception_ptr failure;
    try {
        result = co_await m_client.changeModel(m_id, selection, confirmed, alive);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.isCancelled())
        co_return false;
    bool applied = false;
    if (!result) {
        write(m_modelError, failureMessage(failure), &Conversation::modelErrorChanged);
    } else if (const auto *confirmation = std::get_if<ModelChangeResult::ConfirmationRequired>(&result->outcome)) {
        // Nothing has changed yet. The selection is kept with the question, so that the same model
        // can be asked for again with confirmed set.
        setModelConfirmation(ModelConfirmation{selection, confirmation->message});
    } else {
        const auto &change = std::get<ModelChangeResult::Applied>(result->outcome);
        // The selection comes from the server's answer, not from the one requested.
        write(m_selectedModel, change.selection, &Conversation::selectedModelChanged);
        write(m_modelName, change.selection.model, &Conversation::modelNameChanged);
        QStringList lines;
        if (change.deferred)
            lines.append(u"This model will be used for the next response."_s);
        if (change.warning && !change.warning->isEmpty())
            lines.append(*change.warning);
        // A deferred change with the warning "Slow" gives two lines; with neither, the notice is
        // empty rather than a blank text.
        write(m_modelNotice, lines.isEmpty() ? std::nullopt : std::optional(lines.join(u'\n')),
            &Conversation::modelNoticeChanged);
        applied = true;
    }
    write(m_isChangingModel, false, &Conversation::isChangingModelChanged);
    co_return applied;
}
