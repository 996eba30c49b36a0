import QtQuick
import QtQuick.Controls
import Vellastrom

// The main window's content: the welcome screen without a current server, the loading screen
// until the current server has a selected bot, then the workspace of that server. It starts the
// loads of the current server's bots and of the selected bot's chats, opens the settings when a
// view asks for the connection settings, and shows problems with the saved connections.
Item {
    id: root

    required property VoderiApp app
    required property AppModel model
    property bool sidebarVisible: true

    readonly property ServerWorkspace currentServer: model.currentServer
    readonly property AgentWorkspace selectedWorkspace: currentServer ? currentServer.selectedWorkspace : null

    RootTasks {
        connectionKey: root.model.selectedConnectionID ? String(root.model.selectedConnectionID) : ""
        server: root.currentServer
        workspace: root.selectedWorkspace
    }

    Loader {
        anchors.fill: parent
        // Until the saved connections are read, nothing: not the welcome screen for a moment.
        active: !root.currentServer && !root.model.isLoadingConnections
        sourceComponent: WelcomeView { model: root.model }
    }
    // Loaded by its address, so that it is compiled when a server first loads, not at start.
    Loader {
        anchors.fill: parent
        active: !!root.currentServer && !root.selectedWorkspace
        Component.onCompleted: setSource("ServerLoadingView.qml", {
            "model": root.model,
            "server": Qt.binding(() => root.currentServer)
        })
    }
    // One shell per connection: another connection starts every pane afresh. The shell is loaded
    // by its address, so that its screens are compiled when a server first shows, not at start.
    Repeater {
        model: root.selectedWorkspace ? [root.currentServer.connectionID] : []

        Loader {
            width: root.width
            height: root.height
            Component.onCompleted: setSource("WorkspaceShell.qml", {
                "app": root.app,
                "model": root.model,
                "server": root.currentServer,
                "sidebarVisible": Qt.binding(() => root.sidebarVisible)
            })
        }
    }

    Connections {
        target: root.model

        function onShowingSettingsChanged() {
            if (!root.model.showingSettings)
                return
            root.model.settingsPane = "servers"
            root.app.openSettings()
            root.model.showingSettings = false
        }
    }

    ErrorAlert {
        objectName: "storageAlert"
        title: qsTr("Connection")
        target: root.model
        property: "storageError"
    }
}
