/*
 * Gives QML the chat's display and permission rules as plain calls. Many of the methods turn
 * variants and maps into typed values, let a rule type such as ChatStatusLine, ComposerState or
 * ModelSearch decide, and pack the answer into strings, maps or lists; others decide with a short
 * expression of their own. Nothing is kept between calls, so a binding must pass in everything the
 * answer depends on.
 */
#include "chat/ChatRules.h"

#include "chat/ChatStatusLine.h"
#include "chat/ChatTitle.h"
#include "chat/ComposerState.h"
#include "chat/HandoffEnds.h"
#include "chat/HistoryOverlayCase.h"
#include "chat/ModelSearch.h"
#include "chat/ToolStatus.h"
#include "model/ProfileListModel.h"

using namespace Qt::StringLiterals;

namespace {

bool isPresent(const QVariant &value)
{
    // Undefined from QML arrives as an invalid variant and null as a valid one that is null; both
    // count as absent. A text counts as present even when it is empty.
    return value.isValid() && !value.isNull();
}

QString statusKindName(ChatStatusLine::Kind kind)
{
    switch (kind) {
    case ChatStatusLine::Kind::checking:
        return u"checking"_s;
    case ChatStatusLine::Kind::activityError:
        return u"activityError"_s;
    case ChatStatusLine::Kind::starting:
        return u"starting"_s;
    case ChatStatusLine::Kind::inProgress:
        return u"inProgress"_s;
    // There is no default label, so a compiler can warn about an enumerator without a name here.
    // The return below serves this case.
    case ChatStatusLine::Kind::none:
        break;
    }
    return u"none"_s;
}

QString overlayName(HistoryOverlayCase overlay)
{
    switch (overlay) {
    case HistoryOverlayCase::errorBanner:
        return u"errorBanner"_s;
    case HistoryOverlayCase::emptyState:
        return u"emptyState"_s;
    case HistoryOverlayCase::messages:
        return u"messages"_s;
    case HistoryOverlayCase::loading:
        return u"loading"_s;
    case HistoryOverlayCase::sending:
        return u"sending"_s;
    case HistoryOverlayCase::welcome:
        break;
    }
    return u"welcome"_s;
}

// Finds the state by comparing with stateText(), so the spelling of the states is not repeated
// here. An absent activity, a map without "state" and an unknown text all give no state.
std::optional<SessionActivity::State> activityState(const QVariant &activity)
{
    if (!isPresent(activity))
        return std::nullopt;
    const QString state = activity.toMap().value(u"state"_s).toString();
    // A state missing from this list would be read as no state at all, so a new enumerator has to
    // be added here too.
    for (const auto candidate : {SessionActivity::State::idle, SessionActivity::State::working,
             SessionActivity::State::waiting, SessionActivity::State::starting}) {
        if (SessionActivity::stateText(candidate) == state)
            return candidate;
    }
    return std::nullopt;
}

} // namespace

QVariantMap ChatRules::statusLine(bool isCheckingActivity, const QVariant &activityError, bool isBusy,
    const QVariant &activity, int attachmentCount) const
{
    // Only the presence of an error reaches the rule, not its text, and a count of 0 means no
    // attachments.
    const ChatStatusLine line = ChatStatusLine::decide(
        isCheckingActivity, isPresent(activityError), isBusy, activityState(activity), attachmentCount > 0);
    // The warning's key is there in every case; an empty text means that it is not shown.
    return {{u"kind"_s, statusKindName(line.kind)}, {u"text"_s, line.text()}, {u"symbol"_s, line.symbol()},
        {u"steeringWarning"_s, line.showsSteeringWarning ? ChatStatusLine::steeringWarning : QString()}};
}

QString ChatRules::navigationTitle(bool canSwitchBot, const QString &profileName, const QString &title) const
{
    return ChatTitle::navigationTitle(canSwitchBot, profileName, title);
}

QString ChatRules::subtitle(const QString &profileName, const QString &modelName) const
{
    return ChatTitle::subtitle(profileName, modelName);
}

QString ChatRules::overlayCase(bool hasMessages, bool isSending, bool isLoading, const QVariant &error) const
{
    return overlayName(historyOverlayCase(hasMessages, isSending, isLoading, isPresent(error)));
}

QVariantMap ChatRules::toolStatus(bool failed, bool finished, bool isTurnRunning) const
{
    const ToolStatus status = ToolStatus::of(failed, finished, isTurnRunning);
    return {{u"symbol"_s, status.symbol}, {u"word"_s, status.word}};
}

bool ChatRules::composerLoading(bool isLoading, bool isSwitchingBot, bool hasSessionActivity, bool isExecutingCommand,
    const QVariant &commandConfirmation) const
{
    // The composer counts as loading until a session activity is known, and also while a command
    // waits for its confirmation.
    return isLoading || isSwitchingBot || !hasSessionActivity || isExecutingCommand || isPresent(commandConfirmation);
}

// A key missing from the map reads as empty text, 0 or false without any error, so the names used
// by the QML caller must match these exactly.
QVariantMap ChatRules::composer(const QVariantMap &state, const QString &profileName) const
{
    ComposerState composer;
    composer.text = state.value(u"text"_s).toString();
    composer.attachmentCount = state.value(u"attachmentCount"_s).toInt();
    composer.isSending = state.value(u"isSending"_s).toBool();
    composer.isSteering = state.value(u"isSteering"_s).toBool();
    composer.canSteer = state.value(u"canSteer"_s).toBool();
    composer.isCommand = state.value(u"isCommand"_s).toBool();
    composer.canRunCommand = state.value(u"canRunCommand"_s).toBool();
    composer.isLoading = state.value(u"isLoading"_s).toBool();
    composer.isChangingModel = state.value(u"isChangingModel"_s).toBool();
    composer.isImporting = state.value(u"isImporting"_s).toBool();
    QVariantList buttons;
    for (const ComposerButton &button : composer.buttons())
        buttons.append(button.toVariant());
    return {{u"canSend"_s, composer.canSend()}, {u"acceptsAttachments"_s, composer.acceptsAttachments()},
        {u"placeholder"_s, composer.placeholder(profileName)}, {u"buttons"_s, buttons}};
}

qreal ChatRules::editorHeight(qreal textHeight, qreal lineHeight) const
{
    return ComposerState::editorHeight(textHeight, lineHeight);
}

bool ChatRules::dropFits(int count, int existing) const
{
    return ComposerState::dropFits(count, existing);
}

bool ChatRules::canChooseModel(bool isBusy, bool hasSessionActivity, bool isLoading) const
{
    // Loading blocks this one but not canPickModel(), which is blocked by a model change already
    // under way instead.
    return !isBusy && hasSessionActivity && !isLoading;
}

bool ChatRules::canPickModel(bool isChangingModel, bool isBusy, bool hasSessionActivity) const
{
    return !isChangingModel && !isBusy && hasSessionActivity;
}

// Rebuilds the typed catalog from QML's lists of maps, filters it by the search text and turns
// what is left back into maps, marking the selected model. Missing fields become empty texts, and
// a provider without "models" gets an empty list.
QVariantList ChatRules::modelSections(
    const QVariantList &providers, const QString &search, const QVariant &selectedModel) const
{
    QList<ModelProvider> catalog;
    for (const QVariant &entry : providers) {
        const QVariantMap provider = entry.toMap();
        ModelProvider read{provider.value(u"id"_s).toString(), provider.value(u"name"_s).toString(), {}};
        for (const QVariant &model : provider.value(u"models"_s).toList()) {
            const QVariantMap selection = model.toMap();
            read.models.append({selection.value(u"provider"_s).toString(), selection.value(u"model"_s).toString()});
        }
        catalog.append(std::move(read));
    }
    // Stays unset without a selection; the check below then stops before reading it, and every
    // model gets false.
    std::optional<ModelSelection> selected;
    if (isPresent(selectedModel)) {
        const QVariantMap selection = selectedModel.toMap();
        selected = ModelSelection{selection.value(u"provider"_s).toString(), selection.value(u"model"_s).toString()};
    }
    QVariantList sections;
    for (const ModelProvider &provider : ModelSearch::filter(catalog, search)) {
        QVariantList models;
        for (const ModelSelection &model : provider.models) {
            models.append(QVariantMap{{u"provider"_s, model.provider}, {u"model"_s, model.model},
                {u"selected"_s, selected && *selected == model}});
        }
        sections.append(QVariantMap{{u"id"_s, provider.id}, {u"name"_s, provider.name}, {u"models"_s, models}});
    }
    return sections;
}

QString ChatRules::modelOverlay(bool isLoadingModels, int providerCount, const QVariant &modelError) const
{
    // Loading comes first, even when providers are already listed.
    if (isLoadingModels)
        return u"loading"_s;
    // A failed read does not prove that there are no models, so it gives "none": (false, 0, error)
    // is "none", while (false, 0, undefined) is "empty".
    if (providerCount > 0 || isPresent(modelError))
        return u"none"_s;
    return u"empty"_s;
}

bool ChatRules::isEncryptedAddress(const QString &serverURL) const
{
    return serverURL.toLower().startsWith(u"https://");
}

QString ChatRules::avatarKey(const QString &profileID) const
{
    return HandoffEnds::avatarKey(profileID);
}

QVariant ChatRules::profileWithID(ProfileListModel *profiles, const QString &profileID) const
{
    if (!profiles)
        return {};
    for (const AgentProfile &profile : profiles->values()) {
        if (profile.id == profileID) {
            // A bot without a model gets an empty text, so the key is there for each bot found.
            return QVariantMap{{u"profileID"_s, profile.id}, {u"name"_s, profile.name},
                {u"model"_s, profile.model.value_or(QString())}};
        }
    }
    // An unknown id gives the same invalid value as a null list, which QML sees as undefined.
    return {};
}
