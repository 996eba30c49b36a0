import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The sheet that creates a bot on the server: its profile name, a description and the bot whose
// settings it copies. Once the bot is made, a success step links to its plugins, MCP servers and
// skills. While the request runs, the form and Cancel are off and the sheet stays open.
Sheet {
    id: sheet

    property ServerWorkspace server

    objectName: "bot.create.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(Math.min(560, parent ? parent.width - 40 : 560), Math.min(480, parent ? parent.width : 480))
    height: Math.max(Math.min(580, parent ? parent.height - 40 : 580), Math.min(440, parent ? parent.height : 440))
    modal: true
    padding: 0
    closePolicy: form.creating ? Popup.NoAutoClose : Popup.CloseOnEscape

    NewBotForm {
        id: form
        objectName: "bot.create.form"
        server: sheet.server
        onCreatedChanged: {
            if (created !== null && created !== undefined)
                stack.push(success)
            else if (stack.depth > 1)
                stack.pop()
        }
    }

    header: SheetHeader {
        objectName: "bot.create.header"
        title: stack.depth > 2 && stack.currentItem && stack.currentItem.title !== undefined ? stack.currentItem.title
            : stack.depth > 1 && form.created ? form.created.name : qsTr("New bot")
        leading: [
            Button {
                objectName: "bot.create.cancel"
                visible: stack.depth === 1
                text: qsTr("Cancel")
                enabled: !form.creating
                onClicked: sheet.close()
            },
            Button {
                objectName: "bot.create.back"
                visible: stack.depth > 1
                text: qsTr("Back")
                icon.source: DesignPalette.symbolSource("chevron.left", palette.buttonText)
                icon.color: palette.buttonText
                icon.width: 12
                icon.height: 12
                onClicked: stack.depth > 2 ? stack.pop() : form.clearCreated()
            }
        ]
        trailing: [
            Button {
                objectName: "bot.create.save"
                visible: stack.depth === 1
                text: qsTr("Create")
                highlighted: true
                enabled: form.isValid && !form.creating
                onClicked: form.startCreating()
            },
            Button {
                objectName: "bot.create.done"
                visible: stack.depth > 1
                text: qsTr("Done")
                highlighted: true
                onClicked: sheet.close()
            }
        ]
    }

    StackView {
        id: stack
        objectName: "bot.create.stack"
        anchors.fill: parent
        clip: true
        initialItem: editor
    }

    Component {
        id: editor

        ScrollView {
            id: scroll
            contentWidth: availableWidth
            enabled: !form.creating

            ColumnLayout {
                x: 20
                width: scroll.availableWidth - 40
                spacing: 12

                Item { Layout.preferredHeight: 4 }
                SettingsSection {
                    Layout.fillWidth: true
                    header: qsTr("New bot")
                    footer: qsTr("Use a unique name with letters, numbers, hyphens, or underscores. Voderi stores this as the profile ID.")

                    TextField {
                        objectName: "bot.create.name"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Profile name")
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        text: form.name
                        onTextEdited: form.name = text
                    }
                    TextArea {
                        id: description
                        objectName: "bot.create.description"
                        Layout.fillWidth: true
                        Layout.minimumHeight: fontMetrics.lineSpacing * 2 + topPadding + bottomPadding
                        Layout.maximumHeight: fontMetrics.lineSpacing * 4 + topPadding + bottomPadding
                        placeholderText: qsTr("Description")
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        text: form.description
                        onTextChanged: form.description = text
                        FontMetrics { id: fontMetrics; font: parent.font }
                        // Framed as the name's field is: a text area of its own has no frame.
                        background: Rectangle {
                            radius: 2
                            color: description.palette.base
                            border.color: description.activeFocus ? description.palette.highlight
                                : Qt.darker(description.palette.window, 1.4)
                        }
                    }
                }
                SettingsSection {
                    Layout.fillWidth: true
                    footer: qsTr("Copies model configuration, skills, and instructions. Conversations and messaging channel credentials stay with the original bot.")

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        Label {
                            text: qsTr("Copy settings from")
                            textFormat: Text.PlainText
                        }
                        PlainComboBox {
                            objectName: "bot.create.template"
                            Layout.fillWidth: true
                            textRole: "text"
                            valueRole: "value"
                            model: form.templateOptions
                            currentIndex: form.templateIndex
                            // The first choice, "default", names a bot the server may not list:
                            // the box shows that id rather than nothing.
                            displayText: currentIndex >= 0 ? currentText : form.templateID
                            onActivated: form.templateID = currentValue
                        }
                    }
                }
                SecondaryLabel {
                    objectName: "bot.create.error"
                    Layout.fillWidth: true
                    visible: form.error !== null && form.error !== undefined
                    plainText: visible ? String(form.error) : ""
                    wrapMode: Text.Wrap
                }
                Row {
                    objectName: "bot.create.progress"
                    spacing: 8
                    visible: form.creating
                    ProgressSpinner { anchors.verticalCenter: parent.verticalCenter }
                    SecondaryLabel { plainText: qsTr("Creating bot…") }
                }
            }
        }
    }

    Component {
        id: success

        ScrollView {
            id: done
            contentWidth: availableWidth

            ColumnLayout {
                x: 20
                width: done.availableWidth - 40
                spacing: 12

                Item { Layout.preferredHeight: 4 }
                SymbolLabel {
                    objectName: "bot.create.ready"
                    Layout.fillWidth: true
                    symbol: "checkmark.circle"
                    text: form.created ? qsTr("%1 is ready").arg(Bidi.isolate(form.created.name)) : ""
                }
                SecondaryLabel {
                    Layout.fillWidth: true
                    plainText: qsTr("Configure its access in Bot settings. New profiles may need a gateway restart before their first chat.")
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: BotAccessKinds.all
                    BotAccessLink {
                        required property var modelData
                        objectName: "bot.create." + modelData.kind
                        Layout.fillWidth: true
                        accessKind: modelData
                        onClicked: stack.push(accessPage, {kind: modelData.kind, kindTitle: modelData.title})
                    }
                }
            }
        }
    }

    // A new page each time a link is followed: it loads its list again.
    Component {
        id: accessPage

        BotAccessView {
            server: sheet.server
            profile: form.created
        }
    }
}
