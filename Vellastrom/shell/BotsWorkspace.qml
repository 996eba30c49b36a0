import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Vellastrom

// The Bots tab: the grid of the server's bots under the title "Your Bots", or the bot chat that
// the server's bot chat path names, with a way back to the grid. The bots are refreshed every 5 s
// while the grid is shown in the active window.
ColumnLayout {
    id: view

    required property AppModel model
    required property ServerWorkspace server

    readonly property bool showsChat: destination.hasRoute

    spacing: 0

    BotChatDestination {
        id: destination
        objectName: "bots.destination"
        server: view.server
    }

    BotOverviewRefresh {
        objectName: "bots.refresh"
        model: view.model
        server: view.server
        sceneActive: view.Window.window !== null && view.Window.window.visibility !== Window.Hidden
            && view.Window.window.visibility !== Window.Minimized && Qt.application.state === Qt.ApplicationActive
    }

    PaneHeader {
        Layout.fillWidth: true
        visible: !view.showsChat
        title: qsTr("Your Bots")
        subtitle: view.server.name

        WorkspaceToolbarActions {
            model: view.model
            server: view.server
        }
        ToolButton {
            id: manage
            objectName: "bots.manage"
            icon.source: DesignPalette.symbolSource("person.crop.circle.badge.gearshape", palette.windowText)
            display: AbstractButton.IconOnly
            text: qsTr("Manage bots")
            Accessible.name: text
            onClicked: manageMenu.popup(manage, 0, manage.height)

            Menu {
                id: manageMenu
                objectName: "bots.manage.menu"

                PlainMenuItem {
                    objectName: "bot.create"
                    plainText: qsTr("New bot")
                    icon.source: DesignPalette.symbolSource("plus", palette.windowText)
                    onTriggered: grid.creatingBot = true
                }
                MenuSeparator {}
                PlainMenuItem {
                    plainText: qsTr("Bot settings")
                    enabled: false
                }
                Instantiator {
                    model: grid.cards
                    delegate: PlainMenuItem {
                        required property string profileID
                        required property string name
                        required property var profile
                        objectName: "bots.manage.settings." + profileID
                        plainText: name
                        onTriggered: grid.editingProfile = profile
                    }
                    onObjectAdded: (index, object) => manageMenu.insertItem(index + 3, object)
                    onObjectRemoved: (index, object) => manageMenu.removeItem(object)
                }
            }
        }
    }
    PreviewNotice {
        Layout.fillWidth: true
        visible: !view.showsChat && view.model.isPreview
        model: view.model
    }
    BotsGrid {
        id: grid
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: !view.showsChat
        model: view.model
        server: view.server
    }

    // The pushed bot chat: one chat screen per server, bot and chat.
    PaneHeader {
        objectName: "bots.chatHeader"
        Layout.fillWidth: true
        // The chat screen has a header of its own.
        visible: view.showsChat && destination.conversation === null
        title: destination.workspace ? destination.workspace.profileName : ""
        subtitle: qsTr("Bot Chat")

        leadingItems: ToolButton {
            objectName: "bots.back"
            icon.source: DesignPalette.symbolSource("chevron.left", palette.windowText)
            display: AbstractButton.IconOnly
            text: qsTr("Your Bots")
            Accessible.name: text
            onClicked: view.server.botChatPath = []
        }
    }
    Repeater {
        model: destination.conversation ? [{
                "identity": destination.identity,
                "conversation": destination.conversation,
                "workspace": destination.workspace
            }] : []

        ChatDetailView {
            required property var modelData

            Layout.fillWidth: true
            Layout.fillHeight: true
            conversation: modelData.conversation
            profileName: modelData.workspace.profileName
            profileID: modelData.workspace.profileID
            title: qsTr("Bot Chat")
            server: view.server
            backText: qsTr("Your Bots")
            onBack: view.server.botChatPath = []
        }
    }
    ContentUnavailable {
        objectName: "bots.chatUnavailable"
        Layout.alignment: Qt.AlignCenter
        Layout.fillHeight: true
        visible: view.showsChat && destination.conversation === null
        title: qsTr("Conversation unavailable")
        symbol: "bubble.left.and.bubble.right"
    }
}
