import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The board with its lanes side by side, scrolled sideways (also by a drag near an edge), the
// drag of a card and the menu of a card. A lane made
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
        // Shown for as long as lanes lie beyond the edges, so that the board says there are more.
        ScrollBar.horizontal: ScrollBar {
            objectName: "kanban.board.scrollBar"
            policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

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

        // With the lanes, so that it moves over them as the board scrolls under the pointer.
        KanbanDragProxy {
            id: proxy
            objectName: "kanban.dragProxy"
            dragType: board.screen.dragType
        }
    }

    // The pointer of a drag, followed above the board: the card that started the drag may go
    // (a refresh moves its task) while the drag goes on, and its release still drops.
    Item {
        anchors.fill: parent
        PointHandler {
            id: pointer
            acceptedButtons: Qt.LeftButton
            onPointChanged: {
                if (proxy.Drag.active)
                    proxy.moveTo(point.scenePosition)
            }
            onActiveChanged: {
                if (!active)
                    proxy.end()
            }
        }
    }

    // Near an edge, a drag scrolls the board towards the lanes beyond it.
    FrameAnimation {
        running: proxy.Drag.active
        onTriggered: {
            const x = board.mapFromItem(null, pointer.point.scenePosition.x, 0).x
            const speed = board.screen.edgeScrollSpeed(x, board.width)
            const end = Math.max(0, scroller.contentWidth - scroller.width)
            const next = Math.max(0, Math.min(end, scroller.contentX + speed * frameTime))
            if (next === scroller.contentX)
                return
            scroller.contentX = next
            proxy.moveTo(pointer.point.scenePosition)
        }
    }

    // Lanes list their cards between frames, each in an event of its own.
    FrameAnimation {
        running: board.listing
        onTriggered: Qt.callLater(board.listNextLane)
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
