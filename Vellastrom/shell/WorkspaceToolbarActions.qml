import QtQuick
import QtQuick.Layouts
import Vellastrom

// Toolbar content a pane places among its own items: "New chat" with the selected bot, and
// "Refresh", which reloads the server's bots and then their chat previews. What they start runs
// to its end even when the toolbar goes.
RowLayout {
    id: actions

    required property AppModel model
    required property ServerWorkspace server

    spacing: 2

    WorkspaceActions {
        id: rules
        server: actions.server
    }

    ToolbarButton {
        objectName: "navigation.compose"
        text: qsTr("New chat")
        symbol: "square.and.pencil"
        help: qsTr("New chat (Ctrl+N)")
        onClicked: actions.model.startNewChat()
    }
    ToolbarButton {
        objectName: "workspace.refresh"
        text: qsTr("Refresh")
        symbol: "arrow.clockwise"
        enabled: !actions.server.isLoading
        onClicked: rules.refresh()
    }
}
