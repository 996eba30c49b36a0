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
                    PlainComboBox {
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

    Loader {
        active: form.editingIcon
        sourceComponent: BotAppearanceEditor {
            store: form.server.appearances
            onClosed: form.editingIcon = false
            // The bot selected when the sheet opens, kept while it is up.
            Component.onCompleted: {
                profileID = form.profile ? form.profile.profileID : ""
                name = form.profile ? form.profile.name : ""
                open()
            }
        }
    }
}
