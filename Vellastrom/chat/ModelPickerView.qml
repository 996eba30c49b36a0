import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The model sheet: the chat's current model, the models of its bot by provider with a search,
// and the server's request to confirm a change.
Sheet {
    id: sheet

    required property Conversation conversation
    property string search

    readonly property var sections: ChatRules.modelSections(conversation.modelProviders, search, conversation.selectedModel)
    readonly property bool rowsEnabled: ChatRules.canPickModel(conversation.isChangingModel, conversation.isBusy,
        conversation.hasSessionActivity)
    readonly property string overlay: ChatRules.modelOverlay(conversation.isLoadingModels,
        conversation.modelProviders.length, conversation.modelError)

    objectName: "chat.modelPicker"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(440, Math.min(520, parent ? parent.width - 60 : 520))
    height: Math.max(500, Math.min(640, parent ? parent.height - 60 : 640))
    modal: true
    title: qsTr("Choose model")

    onOpened: {
        search = ""
        conversation.startLoadingModels()
    }

    ModelChoice {
        id: choice
        conversation: sheet.conversation
        onFinished: closesSheet => { if (closesSheet) sheet.close() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        TextField {
            objectName: "chat.modelPicker.search"
            Layout.fillWidth: true
            placeholderText: qsTr("Search models")
            text: sheet.search
            onTextEdited: sheet.search = text
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            ColumnLayout {
                width: parent.width
                spacing: 14

                GroupBox {
                    Layout.fillWidth: true
                    title: qsTr("Current model")
                    GridLayout {
                        anchors.fill: parent
                        columns: 2
                        columnSpacing: 12
                        Label { text: qsTr("Model") }
                        SecondaryLabel {
                            objectName: "chat.modelPicker.current"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            plainText: sheet.conversation.modelName
                            elide: Text.ElideLeft
                        }
                        Label {
                            visible: sheet.conversation.selectedModel !== undefined
                            text: qsTr("Provider")
                        }
                        SecondaryLabel {
                            visible: sheet.conversation.selectedModel !== undefined
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            plainText: visible ? sheet.conversation.selectedModel.provider : ""
                        }
                        Label {
                            visible: sheet.conversation.contextUsageText !== undefined
                            text: qsTr("Context used")
                        }
                        SecondaryLabel {
                            visible: sheet.conversation.contextUsageText !== undefined
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: visible ? sheet.conversation.contextUsageText : ""
                        }
                    }
                }

                ColumnLayout {
                    visible: sheet.conversation.modelError !== undefined
                    Layout.fillWidth: true
                    SecondaryLabel {
                        objectName: "chat.modelPicker.error"
                        Layout.fillWidth: true
                        plainText: parent.visible ? sheet.conversation.modelError : ""
                        wrapMode: Text.Wrap
                    }
                    Button {
                        objectName: "chat.modelPicker.tryAgain"
                        text: qsTr("Try again")
                        onClicked: sheet.conversation.startLoadingModels()
                    }
                }

                SecondaryLabel {
                    objectName: "chat.modelPicker.notice"
                    visible: sheet.conversation.modelNotice !== undefined
                    Layout.fillWidth: true
                    plainText: visible ? sheet.conversation.modelNotice : ""
                    wrapMode: Text.Wrap
                }

                Repeater {
                    model: sheet.sections

                    delegate: ColumnLayout {
                        id: section
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 2

                        PlainLabel {
                            objectName: "model.provider." + section.modelData.id
                            // A long name is elided rather than widen the whole list.
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            plainText: section.modelData.name
                            font.pointSize: Fonts.caption
                            font.weight: Font.DemiBold
                            opacity: 0.7
                        }
                        Repeater {
                            model: section.modelData.models
                            delegate: ItemDelegate {
                                id: row
                                required property var modelData
                                objectName: "model.option." + modelData.provider + "." + modelData.model
                                Layout.fillWidth: true
                                enabled: sheet.rowsEnabled
                                onClicked: choice.choose(modelData.provider, modelData.model, false)
                                contentItem: RowLayout {
                                    PlainLabel {
                                        Layout.fillWidth: true
                                        plainText: row.modelData.model
                                        elide: Text.ElideRight
                                    }
                                    SymbolIcon {
                                        objectName: "model.checkmark." + row.modelData.provider + "." + row.modelData.model
                                        visible: row.modelData.selected
                                        name: "checkmark"
                                        color: palette.highlight
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: sheet.overlay !== "none"
        spacing: 8
        ProgressSpinner {
            objectName: "chat.modelPicker.loading"
            implicitWidth: 28
            implicitHeight: 28
            visible: sheet.overlay === "loading"
            running: visible
            Layout.alignment: Qt.AlignHCenter
        }
        SymbolIcon {
            visible: sheet.overlay === "empty"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 30
            implicitHeight: 30
            name: "cpu"
        }
        Label {
            objectName: "chat.modelPicker.overlay"
            Layout.alignment: Qt.AlignHCenter
            text: sheet.overlay === "loading" ? qsTr("Loading models…") : qsTr("No models available")
            font.weight: sheet.overlay === "empty" ? Font.DemiBold : Font.Normal
        }
        SecondaryLabel {
            visible: sheet.overlay === "empty"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Configure a model provider on this Voderi agent profile.")
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "chat.modelPicker.done"
            text: qsTr("Done")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    Connections {
        target: sheet.conversation
        function onModelConfirmationChanged() {
            if (sheet.conversation.modelConfirmation !== undefined)
                confirmation.open()
            else
                confirmation.close()
        }
    }

    // The server wants a change confirmed; "Change model" confirms the selection it was shown with.
    Sheet {
        id: confirmation
        property var shown
        objectName: "chat.modelConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, parent ? parent.width - 80 : 400)
        modal: true
        title: qsTr("Change model?")
        onAboutToShow: shown = sheet.conversation.modelConfirmation
        onClosed: sheet.conversation.clearModelConfirmation()

        PlainLabel {
            width: parent.width
            plainText: confirmation.shown ? confirmation.shown.message : ""
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "chat.modelConfirmation.cancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "chat.modelConfirmation.change"
                text: qsTr("Change model")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: choice.choose(confirmation.shown.provider, confirmation.shown.model, true)
            }
        }
    }
}
