import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The chat shown beside the Chats tab's list: the selected bot's selected chat in the chat
// screen, or a placeholder. Every chat gets a chat screen of its own (one per server, bot and
// chat), so nothing of one chat's screen carries over to the next.
Pane {
    id: view

    required property AppModel model
    required property ServerWorkspace server

    padding: 0

    // Stands for the chat screen until it arrives; it takes what the chat screen takes.
    component ChatScreenPlaceholder: Pane {
        id: screen

        required property QtObject conversation
        required property string profileName
        required property string profileID
        required property string title
        required property AppModel model
        required property ServerWorkspace server

        objectName: "selectedChat.screen"

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 420)
            spacing: 6

            Label {
                objectName: "selectedChat.title"
                Layout.fillWidth: true
                text: screen.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                font.pointSize: Fonts.title
                font.weight: Font.DemiBold
            }
            SecondaryLabel {
                Layout.fillWidth: true
                text: screen.profileName
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
        }
    }

    SelectedConversation {
        id: selected
        objectName: "selectedChat.state"
        server: view.server
    }

    // The chat screen: one per identity, made anew when the identity changes.
    Repeater {
        model: selected.identity.length > 0 ? [selected.identity] : []

        ChatScreenPlaceholder {
            width: view.availableWidth
            height: view.availableHeight
            conversation: selected.conversation
            profileName: selected.workspace ? selected.workspace.profileName : ""
            profileID: selected.workspace ? selected.workspace.profileID : ""
            title: selected.title
            model: view.model
            server: view.server
        }
    }

    ContentUnavailable {
        objectName: "selectedChat.placeholder"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 360)
        visible: selected.identity.length === 0
        title: qsTr("Select a conversation")
        symbol: "bubble.left.and.bubble.right"
        description: qsTr("Choose a chat from the list or start a new one with Ctrl+N.")
    }
}
