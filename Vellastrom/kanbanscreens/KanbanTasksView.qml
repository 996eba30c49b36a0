import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The Tasks tab: the server's kanban boards. The header chooses the board and narrows it to a
// bot; the toolbar searches, adds a task and refreshes; failures show in a banner above the
// board, and a state view stands over it while it has nothing to show (above its lanes when it
// has no task to show). While the tab is on screen and its window active, the board is read again
// every 5 s.
Pane {
    id: view

    required property AppModel model
    required property ServerWorkspace server
    readonly property KanbanWorkspace store: kanbanScreen.store

    padding: 0

    KanbanTasksScreen {
        id: kanbanScreen
        objectName: "kanban.screen"
        model: view.model
        server: view.server
        sceneActive: view.Window.visibility !== Window.Hidden && view.Window.visibility !== Window.Minimized
            && Qt.application.state === Qt.ApplicationActive
    }

    // The pane stands at once and its parts follow, one by one, in the window's idle time, so that
    // opening the tab (the first time in a process, the slowest) holds no frame back.
    readonly property bool partsBuilt: header.item !== null && chatStrip.item !== null && boardHeader.item !== null
        && errorBanner.item !== null && board.item !== null && stateView.item !== null

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: header
            Layout.fillWidth: true
            asynchronous: true
            sourceComponent: PaneHeader {
                title: qsTr("Tasks")
                subtitle: view.server.name

                TextField {
                    objectName: "kanban.search"
                    Layout.preferredWidth: 200
                    placeholderText: qsTr("Search tasks")
                    selectByMouse: true
                    onTextChanged: kanbanScreen.search = text
                }
                ToolbarButton {
                    objectName: "kanban.create"
                    text: qsTr("New task")
                    symbol: "plus"
                    enabled: kanbanScreen.canCreateTask
                    onClicked: kanbanScreen.createTask()
                }
                ToolbarButton {
                    id: optionsButton
                    objectName: "kanban.options"
                    text: qsTr("Task options")
                    symbol: "ellipsis"
                    onClicked: optionsMenu.popup(optionsButton, 0, optionsButton.height)

                    Menu {
                        id: optionsMenu
                        objectName: "kanban.optionsMenu"

                        MenuItem {
                            objectName: "kanban.refreshBoard"
                            text: qsTr("Refresh board")
                            icon.source: DesignPalette.symbolSource("arrow.clockwise", palette.text)
                            onTriggered: kanbanScreen.refresh()
                        }
                        MenuItem {
                            objectName: "kanban.openDashboard"
                            readonly property bool offered: !view.server.isPreview && kanbanScreen.dashboardAddress.length > 0
                            visible: offered
                            height: offered ? implicitHeight : 0
                            text: qsTr("Open Voderi dashboard")
                            icon.source: DesignPalette.symbolSource("arrow.up.right", palette.text)
                            onTriggered: Qt.openUrlExternally(kanbanScreen.dashboardAddress)
                        }
                    }
                }
            }
        }

        Loader {
            id: chatStrip
            Layout.fillWidth: true
            visible: view.server.botTasks.length > 0
            asynchronous: true
            sourceComponent: RunningChatStrip {
                model: view.model
                server: view.server
            }
        }

        Loader {
            id: boardHeader
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            asynchronous: true
            sourceComponent: KanbanBoardHeader {
                screen: kanbanScreen
            }
        }

        Loader {
            id: errorBanner
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 12
            visible: view.store !== null && view.store.error !== null
            asynchronous: true
            sourceComponent: ColumnLayout {
                objectName: "kanban.error"
                spacing: 6

                TextEdit {
                    objectName: "kanban.error.text"
                    Layout.fillWidth: true
                    text: view.store !== null && view.store.error !== null ? view.store.error : ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: Qt.rgba(view.palette.windowText.r, view.palette.windowText.g, view.palette.windowText.b, 0.62)
                    selectionColor: view.palette.highlight
                    selectedTextColor: view.palette.highlightedText
                    font.pointSize: Fonts.body
                }
                Button {
                    objectName: "kanban.retry"
                    text: qsTr("Retry")
                    onClicked: kanbanScreen.refresh()
                }
            }
        }

        // An empty board's placeholder stands here, above its lanes: laid over them, its text would
        // run across their backgrounds.
        Item {
            id: besideLanes
            readonly property bool holdsState: kanbanScreen.stateRow === KanbanStateRow.NoTasks
            Layout.fillWidth: true
            Layout.preferredHeight: holdsState ? stateView.height + 16 : 0
            visible: holdsState
        }

        Loader {
            id: board
            Layout.fillWidth: true
            Layout.fillHeight: true
            asynchronous: true
            sourceComponent: KanbanWideBoard {
                screen: kanbanScreen
                appearances: view.server.appearances
            }
        }
    }

    Loader {
        id: stateView
        parent: besideLanes.holdsState ? besideLanes : view.contentItem
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 380)
        asynchronous: true
        sourceComponent: KanbanStateView {
            screen: kanbanScreen
        }
    }

    KanbanSheetLoader {
        request: kanbanScreen.selectedTask
        sheet: KanbanTaskDetailView {
            model: view.model
            store: view.store
            server: view.server
        }
        onDismissed: kanbanScreen.selectedTask = null
    }
    KanbanSheetLoader {
        request: kanbanScreen.editor
        sheet: KanbanTaskEditor {
            store: view.store
            server: view.server
        }
        onDismissed: kanbanScreen.editor = null
    }
    KanbanSheetLoader {
        request: kanbanScreen.move
        sheet: KanbanMoveSheet { store: view.store }
        onDismissed: kanbanScreen.move = null
    }
}
