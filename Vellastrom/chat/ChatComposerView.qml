import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vellastrom

// The message box: the draft's attachment chips, the editor with its placeholder, and a row with
// the attachment menu, the model button, the context usage and the send, steer, run and stop
// buttons. Files and images dropped on it become attachments.
Item {
    id: composer

    // The chat whose draft this is: imports and removals go to it.
    required property Conversation conversation
    property string text
    property bool focused
    property string profileName
    property bool isSending
    property bool isSteering
    property bool canSteer
    property bool isCommand
    property bool canRunCommand
    property int resetRevision
    property bool isLoading
    property string modelName
    property var contextInfo
    property bool isChangingModel
    property var attachments: []

    signal edited(string text)
    signal focusEdited(bool focused)
    signal chooseModel()
    signal send()
    signal stop()

    readonly property var rules: ChatRules.composer({
        text: text, attachmentCount: attachments.length, isSending: isSending, isSteering: isSteering,
        canSteer: canSteer, isCommand: isCommand, canRunCommand: canRunCommand, isLoading: isLoading,
        isChangingModel: isChangingModel, isImporting: imports.isImporting
    }, profileName)
    readonly property bool canSend: rules.canSend
    readonly property bool acceptsAttachments: rules.acceptsAttachments
    readonly property bool dropHighlighted: drops.containsDrag && acceptsAttachments

    objectName: "chat.composerBox"
    implicitHeight: column.implicitHeight + 20

    ComposerImport {
        id: imports
        objectName: "chat.composer.imports"
        conversation: composer.conversation
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: palette.base
        border.width: 1
        border.color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.14)
    }
    Rectangle {
        objectName: "chat.composer.dropHighlight"
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: composer.dropHighlighted ? 2 : 0
        border.color: palette.highlight
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        AttachmentChips {
            objectName: "chat.attachments"
            visible: composer.attachments.length > 0
            enabled: !composer.isSteering
            Layout.fillWidth: true
            attachments: composer.attachments
            imports: imports
            onRemoved: attachmentID => imports.removeAttachment(attachmentID)
        }

        MessageEditor {
            id: editor
            Layout.fillWidth: true
            text: composer.text
            focused: composer.focused
            resetRevision: composer.resetRevision
            placeholder: composer.rules.placeholder
            canSend: composer.canSend
            onEdited: text => composer.edited(text)
            onFocusEdited: focused => composer.focusEdited(focused)
            onSendRequested: composer.send()

            Label {
                objectName: "chat.composer.placeholder"
                visible: composer.text.length === 0
                x: 6
                y: 6
                text: composer.rules.placeholder
                textFormat: Text.PlainText
                font: editor.textArea.font
                color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.35)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            AttachmentMenu {
                enabled: !composer.isSending && !composer.isLoading && !imports.isImporting
                onPhotosRequested: photoDialog.active = imports.canOpenDialog("FileDialog")
                onFilesRequested: fileDialog.active = imports.canOpenDialog("FileDialog")
            }
            PlainToolButton {
                objectName: "chat.model"
                // Narrower than its name when the window is: the send button stays in view.
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                enabled: !composer.isSending && !composer.isLoading && !composer.isChangingModel
                plainText: composer.modelName
                icon.source: DesignPalette.symbolSource("slider.horizontal.3", palette.windowText)
                icon.width: 14
                icon.height: 14
                font.pointSize: Fonts.caption
                ToolTip.text: qsTr("Choose model")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: composer.chooseModel()
            }
            Item { Layout.fillWidth: true }
            SecondaryLabel {
                objectName: "chat.contextInfo"
                visible: composer.contextInfo !== undefined && composer.contextInfo !== null
                text: visible ? composer.contextInfo : ""
                font.pointSize: Fonts.caption
            }
            ProgressSpinner {
                objectName: "chat.importing"
                visible: imports.isImporting
                running: visible
                implicitWidth: 18
                implicitHeight: 18
            }
            Repeater {
                model: composer.rules.buttons

                delegate: Button {
                    id: action
                    required property var modelData
                    readonly property bool prominent: modelData.prominent
                    objectName: modelData.identifier
                    text: modelData.title
                    icon.source: DesignPalette.symbolSource(modelData.symbol, prominent ? "white" : composer.palette.buttonText)
                    icon.width: 13
                    icon.height: 13
                    palette.buttonText: prominent ? "white" : composer.palette.buttonText
                    enabled: !prominent || composer.canSend
                    ToolTip.text: modelData.help
                    ToolTip.visible: hovered && modelData.help !== ""
                    ToolTip.delay: 600
                    onClicked: modelData.action === "stop" ? composer.stop() : composer.send()
                    background: Rectangle {
                        implicitWidth: 64
                        implicitHeight: 28
                        radius: height / 2
                        color: !action.enabled ? Qt.rgba(composer.palette.windowText.r, composer.palette.windowText.g,
                                composer.palette.windowText.b, 0.12)
                            : action.prominent ? (action.down ? Qt.darker(composer.palette.highlight, 1.2) : composer.palette.highlight)
                            : (action.down ? composer.palette.mid : composer.palette.button)
                        border.width: action.prominent ? 0 : 1
                        border.color: Qt.rgba(composer.palette.windowText.r, composer.palette.windowText.g,
                            composer.palette.windowText.b, 0.18)
                    }
                }
            }
        }
    }

    // Ctrl+Return: the prominent button (send, steer or run).
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: composer.canSend
        onActivated: composer.send()
    }

    DropArea {
        id: drops
        anchors.fill: parent
        keys: ["text/uri-list", "image/png", "image/tiff"]
        onEntered: drag => drag.accepted = composer.acceptsAttachments
        onDropped: drop => {
            const items = []
            for (const url of drop.urls)
                items.push({url: url})
            for (const format of ["image/png", "image/tiff"]) {
                if (drop.formats.indexOf(format) >= 0) {
                    items.push({data: drop.getDataAsArrayBuffer(format), mimeType: format,
                        name: format === "image/png" ? "Image.png" : "Image.tiff"})
                    break
                }
            }
            drop.accepted = imports.importDropped(items, composer.acceptsAttachments)
        }
    }

    Loader {
        id: fileDialog
        active: false
        sourceComponent: FileChooser {
            objectName: "attachment.filesDialog"
            title: qsTr("Attach Files")
            fileMode: FileDialog.OpenFiles
            currentFolder: FileDialogs.folder(FileDialogs.Documents)
            nameFilters: FileDialogs.anyFilters
            Component.onCompleted: open()
            onAccepted: {
                imports.importFiles(selectedFiles)
                fileDialog.active = false
            }
            onRejected: fileDialog.active = false
        }
    }
    Loader {
        id: photoDialog
        active: false
        sourceComponent: FileChooser {
            objectName: "attachment.photosDialog"
            title: qsTr("Choose a Photo")
            fileMode: FileDialog.OpenFile
            currentFolder: FileDialogs.folder(FileDialogs.Pictures)
            nameFilters: FileDialogs.imageFilters
            Component.onCompleted: open()
            onAccepted: {
                imports.importPhoto(selectedFile)
                photoDialog.active = false
            }
            onRejected: photoDialog.active = false
        }
    }
}
