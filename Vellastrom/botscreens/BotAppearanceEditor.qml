import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The sheet in which the user designs one bot's icon ("Chick Studio"): a live preview above a
// form for a chick, a symbol on a colour, or a photo. It edits a copy; Save hands the copy to the
// bot's server's appearance store, Cancel drops it. Host it with the bot's id and name and the
// store, and open it.
Sheet {
    id: sheet

    property string profileID
    property string name
    property BotAppearanceStore store

    readonly property string iconStyle: draft.appearance.style

    objectName: "botIcon.editor"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(580, parent ? parent.width - 40 : 580)
    height: Math.min(780, parent ? parent.height - 40 : 780)
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    onOpened: draft.load()

    BotAppearanceDraft {
        id: draft
        store: sheet.store
        profileID: sheet.profileID
        onSaved: sheet.close()
    }

    header: SheetHeader {
        title: qsTr("Chick Studio")
        leading: Button {
            objectName: "botIcon.cancel"
            text: qsTr("Cancel")
            onClicked: sheet.close()
        }
        trailing: Button {
            objectName: "botIcon.save"
            text: qsTr("Save")
            highlighted: true
            enabled: draft.canSave
            onClicked: draft.save()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AvatarPreviewHeader {
            Layout.fillWidth: true
            appearance: draft.appearance
            name: sheet.name
            description: draft.description
            onShuffle: draft.shuffle()
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                x: 20
                width: scroll.availableWidth - 40
                spacing: 16

                Item { Layout.preferredHeight: 2 }

                RowLayout {
                    objectName: "botIcon.style"
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 0
                    Accessible.role: Accessible.PageTabList
                    Accessible.name: qsTr("Icon style")

                    Repeater {
                        model: BotIconChoices.styles
                        Button {
                            required property var modelData
                            objectName: "botIcon.style." + modelData.key
                            text: modelData.text
                            checkable: true
                            checked: sheet.iconStyle === modelData.key
                            highlighted: checked
                            onClicked: draft.setStyle(modelData.key)
                            Layout.preferredWidth: 100
                        }
                    }
                }

                ChickDesigner {
                    Layout.fillWidth: true
                    visible: sheet.iconStyle === "chick"
                    draft: draft
                }

                SettingsSection {
                    Layout.fillWidth: true
                    visible: sheet.iconStyle === "symbol"
                    header: qsTr("Symbol color")
                    IconColorPicker {
                        Layout.fillWidth: true
                        draft: draft
                    }
                }
                SettingsSection {
                    Layout.fillWidth: true
                    visible: sheet.iconStyle === "symbol"
                    header: qsTr("Symbol")
                    IconSymbolPicker {
                        Layout.fillWidth: true
                        draft: draft
                    }
                }

                PhotoSection {
                    Layout.fillWidth: true
                    visible: sheet.iconStyle === "photo"
                    draft: draft
                }

                SettingsSection {
                    Layout.fillWidth: true
                    footer: qsTr("Saved for this bot on this device and server. Changes take effect when you save.")
                    Button {
                        objectName: "botIcon.reset"
                        text: qsTr("Reset icon")
                        onClicked: draft.reset()
                    }
                }

                ErrorText {
                    objectName: "botIcon.error"
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    visible: draft.error !== null
                    text: draft.error ?? ""
                }

                Item { Layout.preferredHeight: 8 }
            }
        }
    }
}
