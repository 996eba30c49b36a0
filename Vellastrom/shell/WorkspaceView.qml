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
        Loader {
            objectName: "pane.chatList"
            SplitView.minimumWidth: 240
            SplitView.preferredWidth: 290
            SplitView.maximumWidth: 400
            active: view.tab === "chats"
            visible: active
            sourceComponent: ConversationListPane {
                model: view.model
                server: view.server
            }
        }

        Loader {
            SplitView.fillWidth: true
            sourceComponent: {
                switch (view.tab) {
                case "chats": return selectedChat
                case "jobs": return jobs
                case "more": return tasks
                default: return bots
                }
            }
        }
    }

    Component {
        id: bots
        BotsWorkspace { objectName: "pane.bots"; model: view.model; server: view.server }
    }
    Component {
        id: selectedChat
        SelectedConversationPane { objectName: "pane.selectedChat"; model: view.model; server: view.server }
    }
    Component {
        id: jobs
        JobsTablePane { objectName: "pane.jobs"; server: view.server }
    }
    Component {
        id: tasks
        KanbanTasksView { objectName: "pane.tasks"; model: view.model; server: view.server }
    }

    ErrorAlert {
        target: view.server
        property: "error"
    }
}
