import QtQuick
import QtQuick.Controls
import Vellastrom

// The chat shown beside the Chats tab's list: the selected bot's selected chat in the chat
// screen, or a placeholder. Every chat gets a chat screen of its own (one per server, bot and
// chat), so nothing of one chat's screen carries over to the next.
Pane {
    id: view

    required property AppModel model
    required property ServerWorkspace server

    padding: 0

    SelectedConversation {
        id: selected
        objectName: "selectedChat.state"
        server: view.server
    }

    // The chat screen: one per identity, made anew when the identity changes. Each screen keeps
    // the conversation and bot it was made for, so it never sees the next chat's or none.
    Repeater {
        model: selected.identity.length > 0 ? [{
                "conversation": selected.conversation,
                "workspace": selected.workspace
            }] : []

        ChatDetailView {
            required property var modelData

            width: view.availableWidth
            height: view.availableHeight
            conversation: modelData.conversation
            profileName: modelData.workspace.profileName
            profileID: modelData.workspace.profileID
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
