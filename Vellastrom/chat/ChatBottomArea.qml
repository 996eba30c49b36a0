import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The foot of the chat screen, at most 760 points wide: the status line, the steering notice,
// the slash-command suggestions, the running command, the last command output and the composer.
Item {
    id: area

    required property Conversation conversation
    property string profileName
    property bool composerFocused

    signal retryObservation()
    signal chooseModel()
    signal openOutput(var output)
    signal composerFocusEdited(bool focused)

    readonly property Conversation chat: conversation

    implicitHeight: stack.implicitHeight + 18

    ColumnLayout {
        id: stack
        width: Math.min(760, area.width - 28)
        x: (area.width - width) / 2
        y: 10
        spacing: 10

        ChatStatusElement {
            Layout.fillWidth: true
            isCheckingActivity: area.chat.isCheckingActivity
            activityError: area.chat.activityError
            isBusy: area.chat.isBusy
            activity: area.chat.activity
            attachmentCount: area.chat.attachments.length
            onRetried: area.retryObservation()
        }
        SecondaryLabel {
            objectName: "chat.steeringNotice"
            visible: area.chat.steeringNotice !== undefined
            Layout.fillWidth: true
            text: visible ? area.chat.steeringNotice : ""
            font.pointSize: Fonts.caption
            wrapMode: Text.Wrap
        }
        ColumnLayout {
            visible: area.chat.isCommandDraft
            Layout.fillWidth: true
            spacing: 10
            CommandSuggestionsView {
                Layout.fillWidth: true
                catalog: area.chat.commandCatalog
                suggestions: area.chat.commandSuggestions
                isLoading: area.chat.isLoadingCommands
                error: area.chat.commandCatalogError
                onSelected: name => area.chat.draft = name + " "
                onRetried: area.chat.startLoadingCommands(true)
            }
            SecondaryLabel {
                objectName: "chat.commandAttachmentWarning"
                visible: area.chat.attachments.length > 0
                Layout.fillWidth: true
                text: qsTr("Commands use text only. Remove attachments before running a command.")
                font.pointSize: Fonts.caption
                wrapMode: Text.Wrap
            }
        }
        RowLayout {
            visible: area.chat.isExecutingCommand
            spacing: 6
            ProgressSpinner {
                running: parent.visible
                implicitWidth: 16
                implicitHeight: 16
            }
            Label {
                objectName: "chat.runningCommand"
                text: qsTr("Running command…")
                font.pointSize: Fonts.caption
            }
        }
        Loader {
            Layout.fillWidth: true
            active: area.chat.commandOutput !== undefined
            visible: active
            sourceComponent: CommandOutputNotice {
                output: area.chat.commandOutput
                onOpened: area.openOutput(area.chat.commandOutput)
                onDismissed: area.chat.clearCommandOutput()
            }
        }
        ChatComposerView {
            Layout.fillWidth: true
            conversation: area.chat
            text: area.chat.draft
            focused: area.composerFocused
            profileName: area.profileName
            isSending: area.chat.isBusy
            isSteering: area.chat.isSteering
            canSteer: area.chat.canSteer
            isCommand: area.chat.isCommandDraft
            canRunCommand: area.chat.canRunCommand
            resetRevision: area.chat.sentMessageCount
            isLoading: ChatRules.composerLoading(area.chat.isLoading, area.chat.isSwitchingBot,
                area.chat.hasSessionActivity, area.chat.isExecutingCommand, area.chat.commandConfirmation)
            modelName: area.chat.modelName
            contextInfo: area.chat.contextUsageText
            isChangingModel: area.chat.isChangingModel
            attachments: area.chat.attachments
            onEdited: text => area.chat.draft = text
            onFocusEdited: focused => area.composerFocusEdited(focused)
            onChooseModel: area.chooseModel()
            onSend: area.chat.submit()
            onStop: area.chat.startStopping()
        }
    }
}
