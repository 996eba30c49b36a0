#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The chat screen's rules for its QML views ("ChatRules.statusLine(…)"). Views pass the values
// they show, so that their bindings follow every one of them; the rules themselves live in
// their own classes.
class ProfileListModel;

class ChatRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("model/ProfileListModel.h")

public:
    using QObject::QObject;

    // {kind ("none", "checking", "activityError", "starting", "inProgress"), text, symbol,
    // steeringWarning (empty unless shown)}; activity is the conversation's map or undefined.
    Q_INVOKABLE QVariantMap statusLine(bool isCheckingActivity, const QVariant &activityError, bool isBusy,
        const QVariant &activity, int attachmentCount) const;
    Q_INVOKABLE QString navigationTitle(bool canSwitchBot, const QString &profileName, const QString &title) const;
    Q_INVOKABLE QString subtitle(const QString &profileName, const QString &modelName) const;
    // "errorBanner", "emptyState", "messages", "loading", "sending" or "welcome".
    Q_INVOKABLE QString overlayCase(bool hasMessages, bool isSending, bool isLoading, const QVariant &error) const;
    // {symbol, word}.
    Q_INVOKABLE QVariantMap toolStatus(bool failed, bool finished, bool isTurnRunning) const;
    // The chat cannot take input yet: its history loads, it changes bots, its activity is not
    // known, or a command runs or waits for confirmation.
    Q_INVOKABLE bool composerLoading(bool isLoading, bool isSwitchingBot, bool hasSessionActivity,
        bool isExecutingCommand, const QVariant &commandConfirmation) const;
    // state: the fields of ComposerState by name. {canSend, acceptsAttachments, placeholder,
    // buttons (maps, see ComposerButton)}.
    Q_INVOKABLE QVariantMap composer(const QVariantMap &state, const QString &profileName) const;
    Q_INVOKABLE qreal editorHeight(qreal textHeight, qreal lineHeight) const;
    Q_INVOKABLE bool dropFits(int count, int existing) const;
    // "Choose model" and the model rows: not while a response runs, before the chat's activity is
    // known, or while the history loads (the menu) or a model change runs (the rows).
    Q_INVOKABLE bool canChooseModel(bool isBusy, bool hasSessionActivity, bool isLoading) const;
    Q_INVOKABLE bool canPickModel(bool isChangingModel, bool isBusy, bool hasSessionActivity) const;
    // The picker's provider sections after the search, each model marked when it is the
    // selection: [{id, name, models: [{provider, model, selected}]}].
    Q_INVOKABLE QVariantList modelSections(
        const QVariantList &providers, const QString &search, const QVariant &selectedModel) const;
    // What lies over the model list: "loading", "none" or "empty".
    Q_INVOKABLE QString modelOverlay(bool isLoadingModels, int providerCount, const QVariant &modelError) const;
    // The avatar of a hand-off's side, see HandoffEnds::avatarKey.
    Q_INVOKABLE QString avatarKey(const QString &profileID) const;
    // The first of the server's bots with that id as {profileID, name, model}; undefined when none.
    Q_INVOKABLE QVariant profileWithID(ProfileListModel *profiles, const QString &profileID) const;
    // The secure-input card's address test: https in any letter case is encrypted.
    Q_INVOKABLE bool isEncryptedAddress(const QString &serverURL) const;
};
