import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The workspace window: the sidebar, then the pane of the selected tab (the Chats tab has two
// columns: the chat list and the selected chat). Failures of the server show in the error alert.
Item {
    id: view

    required property VoderiApp app
    required property AppModel model
    required property ServerWorkspace server
    property bool sidebarVisible: true

    readonly property string tab: model.tab

    VoderiCanvas {}

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        WorkspaceSidebar {
            SplitView.minimumWidth: 170
            SplitView.preferredWidth: 190
            SplitView.maximumWidth: 250
            visible: view.sidebarVisible
            app: view.app
            model: view.model
            server: view.server
        }

        // The chat list lives only while the Chats tab is shown: its search and sheets go with it.
        // It is loaded by its address, compiled when it first shows.
        Loader {
            objectName: "pane.chatList"
            SplitView.minimumWidth: 240
            SplitView.preferredWidth: 290
            SplitView.maximumWidth: 400
            active: view.tab === "chats"
            visible: active
            Component.onCompleted: setSource("ConversationListPane.qml", { "model": view.model, "server": view.server })
        }

        // The pane of the selected tab, loaded by its address when the tab is chosen: the panes of
        // the other tabs are not compiled until they first show.
        Loader {
            readonly property string tab: view.tab
            // The tab whose pane is loaded: the tab's first value, set as the view is built, and
            // its completion both ask for it.
            property string shownTab

            function showTab() {
                if (tab === shownTab)
                    return
                shownTab = tab
                switch (tab) {
                case "chats":
                    setSource("SelectedConversationPane.qml",
                              { "objectName": "pane.selectedChat", "model": view.model, "server": view.server })
                    break
                case "jobs":
                    setSource("JobsTablePane.qml", { "objectName": "pane.jobs", "server": view.server })
                    break
                case "more":
                    setSource("../kanbanscreens/KanbanTasksView.qml",
                              { "objectName": "pane.tasks", "model": view.model, "server": view.server })
                    break
                default:
                    setSource("BotsWorkspace.qml", { "objectName": "pane.bots", "model": view.model, "server": view.server })
                }
            }

            SplitView.fillWidth: true
            onTabChanged: showTab()
            Component.onCompleted: showTab()
        }
    }

    ErrorAlert {
        target: view.server
        property: "error"
    }
}
