import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The board with its lanes side by side, scrolled sideways, and the menu of a card. A lane made
// anew lists its cards a frame after the lane before it, so a large board opens without one long
// frame.
Item {
    id: board

    required property KanbanTasksScreen screen
    property BotAppearanceStore appearances

    // Some lane does not list its cards yet.
    property bool listing: false

    function listNextLane() {
        for (let index = 0; index < laneItems.count; ++index) {
            const lane = laneItems.itemAt(index)
            if (lane && !lane.listsCards) {
                lane.listsCards = true
                return
            }
        }
        listing = false
    }

    Flickable {
        id: scroller
        objectName: "kanban.board"
        anchors.fill: parent
        clip: true
        contentWidth: lanes.width + 40
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.horizontal: ScrollBar {}

        Row {
            id: lanes
            x: 20
            height: scroller.height - 20
            spacing: 16

            Repeater {
                id: laneItems
                model: board.screen.lanes
                onItemAdded: board.listing = true
                delegate: KanbanBoardLane {
                    height: lanes.height
                    width: implicitWidth
                    screen: board.screen
                    dragProxy: proxy
                    appearances: board.appearances
                    onCardMenuRequested: (taskID, status, scenePoint) => cardMenu.show(taskID, status, scenePoint)
                }
            }
        }
    }

    // Lanes list their cards between frames, each in an event of its own.
    FrameAnimation {
        running: board.listing
        onTriggered: Qt.callLater(board.listNextLane)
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
