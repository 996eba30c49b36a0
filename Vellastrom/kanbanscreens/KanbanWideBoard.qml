import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The board with its lanes side by side, scrolled sideways, and the menu of a card. The lanes in
// view are built with the board; the others follow in the frames after it, so opening a large
// board holds no frame back, and every lane is there to take a drop once it has settled.
Item {
    id: board

    required property KanbanTasksScreen screen
    property BotAppearanceStore appearances

    readonly property int laneWidth: 310
    readonly property int laneSpacing: 16

    ListView {
        id: lanes
        objectName: "kanban.board"
        anchors.fill: parent
        clip: true
        orientation: ListView.Horizontal
        spacing: board.laneSpacing
        leftMargin: 20
        rightMargin: 20
        boundsBehavior: Flickable.StopAtBounds
        // Wide enough to keep every lane of a board built.
        cacheBuffer: Math.max(0, count * (board.laneWidth + board.laneSpacing))
        ScrollBar.horizontal: ScrollBar {}
        model: board.screen.lanes

        delegate: KanbanBoardLane {
            height: ListView.view.height - 20
            width: board.laneWidth
            screen: board.screen
            dragProxy: proxy
            appearances: board.appearances
            onCardMenuRequested: (taskID, status, scenePoint) => cardMenu.show(taskID, status, scenePoint)
        }
    }

    KanbanDragProxy {
        id: proxy
        dragType: board.screen.dragType
    }

    Menu {
        id: cardMenu
        objectName: "kanban.cardMenu"

        property string taskID

        function show(taskID, status, scenePoint) {
            cardMenu.taskID = taskID
            moves.model = board.screen.moveTargets(status)
            const point = board.mapFromItem(null, scenePoint.x, scenePoint.y)
            popup(board, point.x, point.y)
        }

        MenuItem {
            objectName: "kanban.cardMenu.details"
            text: qsTr("Task details")
            icon.source: DesignPalette.symbolSource("doc.text", palette.text)
            onTriggered: board.screen.open(cardMenu.taskID)
        }
        Instantiator {
            id: moves
            delegate: PlainMenuItem {
                required property var modelData
                objectName: "kanban.cardMenu.move." + modelData.id
                plainText: qsTr("Move to ") + modelData.label
                onTriggered: board.screen.requestMove(cardMenu.taskID, modelData.id)
            }
            onObjectAdded: (index, object) => cardMenu.insertItem(index + 1, object)
            onObjectRemoved: (index, object) => cardMenu.removeItem(object)
        }
        MenuItem {
            objectName: "kanban.cardMenu.archive"
            text: qsTr("Archive")
            icon.source: DesignPalette.symbolSource("archivebox", palette.text)
            onTriggered: board.screen.requestMove(cardMenu.taskID, "archived")
        }
    }
}
