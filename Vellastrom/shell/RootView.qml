import QtQuick
import QtQuick.Controls
import Vellastrom

// The main window's content: the welcome screen without a current server, the loading screen
// until the current server has a selected bot, then the workspace of that server.
Item {
    id: root

    required property VoderiApp app
    required property var model
    property bool sidebarVisible: true

    readonly property var currentServer: model ? model.currentServer : null
    readonly property var selectedWorkspace: currentServer ? currentServer.selectedWorkspace : null

    Loader {
        id: screen
        anchors.fill: parent
        sourceComponent: root.currentServer ? loadingScreen : welcomeScreen
    }

    Component {
        id: welcomeScreen
        WelcomeView { model: root.model }
    }
    Component {
        id: loadingScreen
        ServerLoadingView { model: root.model; server: root.currentServer }
    }
}
