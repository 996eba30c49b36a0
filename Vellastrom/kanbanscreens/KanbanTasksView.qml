import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The Tasks tab: the server's kanban boards. The header chooses the board and narrows it to a
// bot; the toolbar searches, adds a task and refreshes; failures show in a banner above the
// board, and a state view stands over it while it has nothing to show. While the tab is on
// screen and its window active, the board is read again every 5 s.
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

    // The pane stands at once and its controls follow in the window's idle time, so that opening
    // the tab, the first time with the loading of their types, holds no frame back.
    Loader {
        objectName: "kanban.content"
        anchors.fill: parent
        asynchronous: true
        sourceComponent: Item {
            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                PaneHeader {
                    Layout.fillWidth: true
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

                RunningChatStrip {
                    Layout.fillWidth: true
                    visible: view.server.botTasks.length > 0
                    model: view.model
                    server: view.server
                }

                KanbanBoardHeader {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.topMargin: 16
                    Layout.bottomMargin: 16
                    screen: kanbanScreen
                }

                ColumnLayout {
                    objectName: "kanban.error"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: 12
                    visible: view.store !== null && view.store.error !== null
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

                KanbanWideBoard {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    screen: kanbanScreen
                    appearances: view.server.appearances
                }
            }

            KanbanStateView {
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 380)
                screen: kanbanScreen
            }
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
