import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The screen of one open chat: its toolbar, the transcript with the pending requests below it and
// the overlay over it, the status lines, command views and composer at the foot, and the sheets
// for command output and confirmation, models, the bot's icon and settings. It owns no model:
// everything it shows and does goes through the conversation.
//
// Host it with the chat's Conversation, the bot's name and id, the chat's title ("New chat"
// while the session is not listed), the AppModel (null for the bot chat) and the ServerWorkspace,
// and give it a fresh instance for every connection, bot and session.
Item {
    id: screen

    required property Conversation conversation
    required property string profileName
    required property string profileID
    required property string title
    property AppModel model: null
    property ServerWorkspace server: null

    property var showingCommandOutput
    property bool showingModels: false
    property bool showingIcon: false
    // The bot's profile as the settings sheet shows it, taken when asked; undefined while no
    // sheet shows, and for a bot the server does not list.
    property var botSettingsProfile
    property int observationRevision: 0
    property bool composerFocused: false
    // A screen pushed over another shows a way back at the start of its header.
    property string backText

    signal back()

    readonly property string navigationTitle: ChatRules.navigationTitle(conversation.canSwitchBot, profileName, title)
    readonly property string navigationSubtitle: ChatRules.subtitle(profileName, conversation.modelName)
    readonly property bool commandDraftWithActivity: conversation.isCommandDraft && conversation.hasSessionActivity

    objectName: "chat.detail"

    // The chat stays observed while it is shown and its window active.
    ChatObservation {
        conversation: screen.conversation
        isActive: screen.Window.active
        profileID: screen.profileID
        revision: screen.observationRevision
    }

    // The catalogue for the suggestions, once a slash command is typed in a chat whose activity
    // is known.
    onCommandDraftWithActivityChanged: if (commandDraftWithActivity) conversation.startLoadingCommands(false)
    Component.onCompleted: if (commandDraftWithActivity) conversation.startLoadingCommands(false)

    // A command's request to the screen is cleared first, so that the same request can come again.
    Connections {
        target: screen.conversation
        function onCommandActionChanged() {
            const action = screen.conversation.commandAction
            if (action === undefined)
                return
            screen.conversation.clearCommandAction()
            if (action.kind === "modelPicker")
                screen.showingModels = true
            else if (screen.model)
                screen.model.startNewChatFromConversation(screen.conversation)
            else
                screen.conversation.error = "Open this chat from Bots or Chats to start a new conversation."
        }
    }

    VoderiCanvas {
        objectName: "chat.canvas"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ChatHeader {
            Layout.fillWidth: true
            conversation: screen.conversation
            title: screen.title
            profileName: screen.profileName
            profileID: screen.profileID
            model: screen.model
            server: screen.server
            onChooseModel: screen.showingModels = true
            onCustomizeIcon: screen.showingIcon = true
            onBotSettings: screen.botSettingsProfile = screen.server
                ? ChatRules.profileWithID(screen.server.profiles, screen.profileID) : undefined
            onRefresh: screen.observationRevision += 1
            backText: screen.backText
            onBack: screen.back()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                ChatTranscriptView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.topMargin: historyOverlay.bannerRoom
                    source: ConversationTranscript {
                        conversation: screen.conversation
                    }
                    profileName: screen.profileName
                    profileID: screen.profileID
                    profiles: screen.server ? screen.server.profiles : null
                    onComposerFocusReleased: screen.composerFocused = false
                }
                ChatPendingRequests {
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    conversation: screen.conversation
                }
            }

            ChatHistoryOverlay {
                id: historyOverlay
                anchors.fill: parent
                hasMessages: screen.conversation.messageCount > 0
                isSending: screen.conversation.isBusy
                isLoading: screen.conversation.isLoading
                error: screen.conversation.historyError
                profileName: screen.profileName
                profileID: screen.profileID
                appearances: screen.server ? screen.server.appearances : null
                onRetry: screen.observationRevision += 1
            }
        }

        ChatBottomArea {
            Layout.fillWidth: true
            conversation: screen.conversation
            profileName: screen.profileName
            composerFocused: screen.composerFocused
            onRetryObservation: screen.observationRevision += 1
            onChooseModel: screen.showingModels = true
            onOpenOutput: output => screen.showingCommandOutput = output
            onComposerFocusEdited: focused => screen.composerFocused = focused
        }
    }

    Loader {
        active: screen.showingCommandOutput !== undefined
        sourceComponent: CommandOutputSheet {
            output: screen.showingCommandOutput
            Component.onCompleted: open()
            onClosed: screen.showingCommandOutput = undefined
        }
    }

    // Shown while a confirmation is pending, also one that was pending before the screen was built.
    CommandConfirmationSheet {
        confirmation: screen.conversation.commandConfirmation
        visible: screen.conversation.commandConfirmation !== undefined
        onConfirmed: screen.conversation.confirmCommand()
        onCancelled: screen.conversation.cancelCommandConfirmation()
    }

    Loader {
        active: screen.showingModels
        sourceComponent: ModelPickerView {
            conversation: screen.conversation
            Component.onCompleted: open()
            onClosed: screen.showingModels = false
        }
    }
    Loader {
        active: screen.showingIcon
        sourceComponent: BotAppearanceEditor {
            profileID: screen.profileID
            name: screen.profileName
            store: screen.server ? screen.server.appearances : null
            Component.onCompleted: open()
            onClosed: screen.showingIcon = false
        }
    }
    Loader {
        active: screen.botSettingsProfile !== undefined
        sourceComponent: BotSettingsView {
            server: screen.server
            profile: screen.botSettingsProfile
            Component.onCompleted: open()
            onClosed: screen.botSettingsProfile = undefined
        }
    }

    ErrorAlert {
        target: screen.conversation
        property: "error"
    }
}
