import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The sheet of one bot of a server: its name and profile id, its icon with the way into the icon
// editor, and its access to plugins, MCP servers and skills, each a page pushed onto the sheet.
// Host it with the server and a copy of the bot's profile ({profileID, name, model}); a later
// change of the server's bots does not change an open sheet.
Sheet {
    id: sheet

    property ServerWorkspace server
    property var profile
    property bool editingIcon: false

    readonly property bool hasProfile: profile !== undefined && profile !== null

    objectName: "bot.settings"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(560, parent ? parent.width - 40 : 560)
    height: Math.min(580, parent ? parent.height - 40 : 580)
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    header: SheetHeader {
        objectName: "bot.settings.header"
        title: stack.currentItem && stack.currentItem.title !== undefined ? stack.currentItem.title : ""
        leading: Button {
            objectName: "bot.settings.back"
            text: qsTr("Back")
            visible: stack.depth > 1
            icon.source: DesignPalette.symbolSource("chevron.left", palette.buttonText)
            icon.color: palette.buttonText
            icon.width: 12
            icon.height: 12
            onClicked: stack.pop()
        }
        trailing: Button {
            objectName: "bot.settings.done"
            text: qsTr("Done")
            highlighted: true
            onClicked: sheet.close()
        }
    }

    StackView {
        id: stack
        objectName: "bot.settings.stack"
        anchors.fill: parent
        clip: true
        initialItem: form
    }

    Component {
        id: form

        ScrollView {
            id: scroll
            readonly property string title: sheet.hasProfile ? sheet.profile.name : ""
            contentWidth: availableWidth

            ColumnLayout {
                x: 20
                width: scroll.availableWidth - 40
                spacing: 16
                visible: sheet.hasProfile

                Item { Layout.preferredHeight: 4 }

                SettingsSection {
                    Layout.fillWidth: true
                    header: qsTr("Bot")

                    LabeledRow {
                        objectName: "bot.settings.name"
                        Layout.fillWidth: true
                        label: qsTr("Name")
                        value: sheet.hasProfile ? sheet.profile.name : ""
                    }
                    LabeledRow {
                        objectName: "bot.settings.profile"
                        Layout.fillWidth: true
                        label: qsTr("Profile")
                        value: sheet.hasProfile ? sheet.profile.profileID : ""
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        BotAvatar {
                            objectName: "bot.settings.icon"
                            appearances: sheet.server ? sheet.server.appearances : null
                            profileID: sheet.hasProfile ? sheet.profile.profileID : ""
                            size: 32
                        }
                        Button {
                            objectName: "bot.settings.customizeIcon"
                            text: qsTr("Customize icon")
                            icon.source: DesignPalette.symbolSource("paintpalette", palette.buttonText)
                            icon.color: palette.buttonText
                            icon.width: 14
                            icon.height: 14
                            onClicked: sheet.editingIcon = true
                        }
                        Item { Layout.fillWidth: true }
                    }
                }

                SettingsSection {
                    Layout.fillWidth: true
                    header: qsTr("Access")
                    footer: qsTr("Manage the plugins, MCP servers, and skills available to this bot on your Voderi server.")

                    Repeater {
                        model: BotAccessKinds.all

                        BotAccessLink {
                            required property var modelData
                            objectName: "bot.settings." + modelData.kind
                            Layout.fillWidth: true
                            accessKind: modelData
                            onClicked: stack.push(accessPage, {kind: modelData.kind, kindTitle: modelData.title})
                        }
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
            profile: sheet.profile
        }
    }

    Loader {
        active: sheet.editingIcon
        sourceComponent: BotAppearanceEditor {
            profileID: sheet.profile.profileID
            name: sheet.profile.name
            store: sheet.server ? sheet.server.appearances : null
            Component.onCompleted: open()
            onClosed: sheet.editingIcon = false
        }
    }
}
