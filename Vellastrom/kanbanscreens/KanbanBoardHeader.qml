import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// Above the board: the board menu, the refresh indicator and the assignee filter.
RowLayout {
    id: header

    required property KanbanTasksScreen screen
    readonly property KanbanWorkspace store: screen.store

    spacing: 8

    ToolButton {
        id: boardsButton
        objectName: "kanban.boards"
        Layout.minimumWidth: 0
        Layout.maximumWidth: 360
        enabled: header.screen.canChooseBoard
        flat: true
        contentItem: RowLayout {
            spacing: 6
            PlainLabel {
                objectName: "kanban.boards.title"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                plainText: header.screen.boardTitle
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: Fonts.headline + 1
                font.weight: Font.DemiBold
            }
            SymbolIcon {
                Layout.preferredWidth: 11
                Layout.preferredHeight: 11
                name: "chevron.down"
            }
        }
        onClicked: boardsMenu.popup(boardsButton, 0, boardsButton.height)

        Menu {
            id: boardsMenu
            objectName: "kanban.boardsMenu"

            Instantiator {
                model: header.store ? header.store.boards : []
                delegate: PlainMenuItem {
                    required property var modelData
                    objectName: "kanban.board." + modelData.id
                    plainText: modelData.name
                    checkable: true
                    checked: header.store.selectedBoardID === modelData.id
                    onTriggered: header.store.selectBoard(modelData.id)
                }
                onObjectAdded: (index, object) => boardsMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => boardsMenu.removeItem(object)
            }
        }
    }

    Item { Layout.fillWidth: true }

    BusyIndicator {
        objectName: "kanban.refreshing"
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
        visible: header.store !== null && header.store.isRefreshing
        running: visible
    }

    ToolButton {
        id: filterButton
        objectName: "kanban.filter"
        Layout.minimumWidth: 0
        Layout.maximumWidth: 240
        flat: true
        contentItem: RowLayout {
            spacing: 6
            SymbolIcon {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                name: "line.3.horizontal.decrease"
            }
            PlainLabel {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                plainText: header.screen.filterTitle
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        onClicked: filterMenu.popup(filterButton, 0, filterButton.height)

        Menu {
            id: filterMenu
            objectName: "kanban.filterMenu"

            MenuSeparator {
                contentItem: SecondaryLabel {
                    text: qsTr("Assigned bot")
                    font.pointSize: Fonts.caption
                    font.weight: Font.DemiBold
                }
            }
            Instantiator {
                model: header.screen.filterChoices
                delegate: PlainMenuItem {
                    required property var modelData
                    objectName: "kanban.filter." + modelData.key
                    plainText: modelData.title
                    checkable: true
                    checked: header.screen.filterKey === modelData.key
                    onTriggered: header.screen.assigneeFilter = modelData.value
                }
                onObjectAdded: (index, object) => filterMenu.insertItem(index + 1, object)
                onObjectRemoved: (index, object) => filterMenu.removeItem(object)
            }
        }
    }
}
