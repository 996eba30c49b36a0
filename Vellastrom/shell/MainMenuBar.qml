import QtQuick
import QtQuick.Controls
import Vellastrom

// The application's commands: New Chat, settings, the sidebar, navigation between the workspace
// panes, and the update check.
MenuBar {
    id: bar

    required property VoderiApp app
    required property AppUpdater updater
    required property AppModel model
    // The main window's own presentation state.
    property bool sidebarVisible: true

    Menu {
        title: qsTr("&File")

        CommandMenuItem {
            objectName: "menu.newChat"
            action: Action {
                text: qsTr("New Chat")
                icon.source: DesignPalette.symbolSource("square.and.pencil", bar.palette.text)
                shortcut: StandardKey.New
                enabled: !!bar.model.currentServer && !!bar.model.currentServer.selectedWorkspace
                onTriggered: bar.model.startNewChat()
            }
        }
        MenuSeparator {}
        CommandMenuItem {
            objectName: "menu.settings"
            action: Action {
                text: qsTr("Settings…")
                shortcut: "Ctrl+,"
                onTriggered: bar.app.openSettings()
            }
        }
        MenuSeparator {}
        CommandMenuItem {
            objectName: "menu.quit"
            action: Action {
                text: qsTr("Quit Vellastrom")
                shortcut: "Ctrl+Q"
                onTriggered: Qt.quit()
            }
        }
    }

    Menu {
        title: qsTr("&View")

        CommandMenuItem {
            objectName: "menu.toggleSidebar"
            action: Action {
                text: bar.sidebarVisible ? qsTr("Hide Sidebar") : qsTr("Show Sidebar")
                shortcut: "Ctrl+Alt+S"
                onTriggered: bar.sidebarVisible = !bar.sidebarVisible
            }
        }
    }

    Menu {
        title: qsTr("&Navigate")

        NavigationMenuItem { model: bar.model; tab: "bots"; text: qsTr("Bots"); shortcut: "Ctrl+1" }
        NavigationMenuItem { model: bar.model; tab: "chats"; text: qsTr("Chats"); shortcut: "Ctrl+2" }
        NavigationMenuItem { model: bar.model; tab: "jobs"; text: qsTr("Jobs"); shortcut: "Ctrl+3" }
        NavigationMenuItem { model: bar.model; tab: "more"; text: qsTr("Tasks"); shortcut: "Ctrl+4" }
    }

    Menu {
        title: qsTr("&Help")

        CommandMenuItem {
            objectName: "menu.about"
            action: Action {
                text: qsTr("About Vellastrom")
                onTriggered: {
                    bar.model.settingsPane = "general"
                    bar.app.openSettings()
                }
            }
        }
        CommandMenuItem {
            objectName: "app.checkForUpdates"
            action: Action {
                text: qsTr("Check for Updates…")
                enabled: bar.updater.canCheckForUpdates
                onTriggered: bar.updater.checkForUpdates()
            }
        }
    }
}
