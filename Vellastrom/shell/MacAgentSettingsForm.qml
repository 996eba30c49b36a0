import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The current server's bots: which one is selected (for the whole workspace), its icon, profile
// id and model, and a reload of the list from the server.
Item {
    id: form

    required property AppModel model
    required property ServerWorkspace server
    property bool editingIcon: false

    readonly property var profile: model.selectedProfile

    onEditingIconChanged: editingIcon ? iconEditor.open() : iconEditor.close()

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: 24
            width: scroll.availableWidth - 48
            spacing: 10

            Item { Layout.preferredHeight: 10 }

            SettingsSection {
                Layout.fillWidth: true
                header: qsTr("Agents on ") + form.server.name
                footer: qsTr("Profiles, tools, and provider credentials are managed by Voderi. Choose a model for each conversation in its composer.")

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        text: qsTr("Agent")
                    }
                    ComboBox {
                        objectName: "settings.agents.picker"
                        Layout.fillWidth: true
                        model: form.server.profiles
                        textRole: "name"
                        valueRole: "profileID"
                        // Counted so that the choice is found again once the list is filled.
                        currentIndex: count > 0 ? indexOfValue(form.server.selectedProfileID ?? "") : -1
                        displayText: currentIndex >= 0 ? currentText : ""
                        onActivated: form.model.selectProfile(currentValue)
                    }
                }

                RowLayout {
                    objectName: "settings.agents.icon"
                    Layout.fillWidth: true
                    visible: form.profile !== null
                    spacing: 12

                    Label {
                        text: qsTr("Icon")
                    }
                    Item { Layout.fillWidth: true }
                    BotAvatar {
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        appearances: form.server.appearances
                        profileID: form.profile ? form.profile.profileID : ""
                        size: 24
                    }
                    Button {
                        objectName: "settings.agents.customize"
                        text: qsTr("Customize…")
                        onClicked: form.editingIcon = true
                    }
                }
                LabeledRow {
                    objectName: "settings.agents.profileID"
                    Layout.fillWidth: true
                    visible: form.profile !== null
                    label: qsTr("Profile ID")
                    value: form.profile ? form.profile.profileID : ""
                }
                LabeledRow {
                    objectName: "settings.agents.model"
                    Layout.fillWidth: true
                    visible: form.profile !== null
                    label: qsTr("Model")
                    value: form.profile && form.profile.model.length > 0 ? form.profile.model : qsTr("Server default")
                }
                Button {
                    objectName: "settings.agents.refresh"
                    text: qsTr("Refresh agents")
                    enabled: !form.server.isLoading && !form.model.isPreview
                    onClicked: form.server.refreshProfiles(false)
                }
            }

            ErrorText {
                objectName: "settings.agents.error"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                visible: form.server.error !== null
                text: form.server.error ?? ""
            }

            Item { Layout.preferredHeight: 10 }
        }
    }

    Dialog {
        id: iconEditor
        objectName: "settings.agents.iconEditor"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 40 : 420)
        modal: true
        title: form.profile ? form.profile.name : ""
        onClosed: form.editingIcon = false

        ColumnLayout {
            width: parent.width
            spacing: 12

            BotAvatar {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                appearances: form.server.appearances
                profileID: form.profile ? form.profile.profileID : ""
                size: 64
            }
            SecondaryLabel {
                Layout.fillWidth: true
                text: qsTr("Editing bot icons comes in a later version of Vellastrom.")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "settings.agents.iconEditor.cancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
