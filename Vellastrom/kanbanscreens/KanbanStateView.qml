import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// What stands over the board while it has nothing to show: the kanban plugin missing, the boards
// or tasks loading, no board, or no task. Only its buttons take clicks.
Item {
    id: view

    required property KanbanTasksScreen screen
    readonly property int row: screen.stateRow

    implicitWidth: 380
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 14

        ContentUnavailable {
            objectName: "kanban.state.unavailable"
            Layout.fillWidth: true
            visible: view.row === KanbanStateRow.Unavailable
            title: qsTr("Kanban is unavailable")
            symbol: "rectangle.split.3x1"
            description: qsTr("Enable the Kanban plugin in your Voderi dashboard to see shared boards and tasks here.")
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            visible: view.row === KanbanStateRow.Unavailable
            spacing: 8
            Button {
                objectName: "kanban.state.openDashboard"
                visible: view.screen.dashboardAddress.length > 0
                text: qsTr("Open Voderi dashboard")
                onClicked: Qt.openUrlExternally(view.screen.dashboardAddress)
            }
            Button {
                objectName: "kanban.state.checkAgain"
                text: qsTr("Check again")
                onClicked: view.screen.refresh()
            }
        }

        RowLayout {
            objectName: "kanban.state.loadingBoards"
            Layout.alignment: Qt.AlignHCenter
            visible: view.row === KanbanStateRow.LoadingBoards
            spacing: 8
            BusyIndicator {
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                running: parent.visible
            }
            Label { text: qsTr("Loading boards…") }
        }

        ContentUnavailable {
            objectName: "kanban.state.noBoards"
            Layout.fillWidth: true
            visible: view.row === KanbanStateRow.NoBoards
            title: qsTr("No boards")
            symbol: "rectangle.split.3x1"
            description: qsTr("Create a board in Voderi to get started.")
        }

        RowLayout {
            objectName: "kanban.state.loadingTasks"
            Layout.alignment: Qt.AlignHCenter
            visible: view.row === KanbanStateRow.LoadingTasks
            spacing: 8
            BusyIndicator {
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                running: parent.visible
            }
            Label { text: qsTr("Loading tasks…") }
        }

        ContentUnavailable {
            objectName: "kanban.state.noTasks"
            Layout.fillWidth: true
            visible: view.row === KanbanStateRow.NoTasks
            symbol: "rectangle.stack.badge.plus"
            title: view.screen.isFiltering ? qsTr("No matching tasks") : qsTr("Your next task starts here")
            description: view.screen.isFiltering
                ? qsTr("Try another search or bot filter.")
                : qsTr("Add a task, assign a bot, then move it to Ready when you want it to begin.")
        }
    }
}
