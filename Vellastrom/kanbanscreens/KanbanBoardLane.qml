import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// One column of the board: once the board lets it list them, its heading and its cards, built as
// they scroll into view. Cards of this board dropped here ask the screen to move their task to
// the lane's status.
Item {
    id: lane

    required property string laneID
    required property string label
    required property string count
    required property var cards
    required property KanbanTasksScreen screen
    required property KanbanDragProxy dragProxy
    property BotAppearanceStore appearances
    property bool listsCards: false

    signal cardMenuRequested(string taskID, string status, point scenePoint)

    objectName: "kanban.lane." + laneID
    implicitWidth: 310

    readonly property color secondary: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
    readonly property color tint: KanbanStatusColors.color(laneID, DesignPalette.dark, secondary)

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: drops.containsDrag ? Qt.rgba(lane.tint.r, lane.tint.g, lane.tint.b, 0.12)
                                  : Qt.rgba(lane.secondary.r, lane.secondary.g, lane.secondary.b, 0.045)
    }

    // The heading and the list of cards are made when the board lets the lane list its cards.
    Loader {
        anchors.fill: parent
        anchors.margins: 12
        active: lane.listsCards
        sourceComponent: ColumnLayout {
            spacing: 14

            KanbanColumnHeading {
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                status: lane.laneID
                label: lane.label
                count: lane.count
            }

            ListView {
                id: list
                objectName: "kanban.lane." + lane.laneID + ".cards"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 12
                topMargin: 2
                bottomMargin: 2
                boundsBehavior: Flickable.StopAtBounds
                model: lane.cards
                ScrollBar.vertical: ScrollBar {}

                delegate: KanbanCard {
                    id: card
                    x: 2
                    width: ListView.view.width - 4
                    appearances: lane.appearances
                    onOpened: lane.screen.open(taskID)
                    onMenuRequested: (scenePoint) => lane.cardMenuRequested(taskID, status, scenePoint)
                    onDragStarted: (scenePoint) => lane.dragProxy.begin(card, lane.screen.dragToken(taskID), scenePoint)
                }

                SecondaryLabel {
                    objectName: "kanban.lane." + lane.laneID + ".empty"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    topPadding: 36
                    bottomPadding: 36
                    visible: list.count === 0
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("No tasks")
                    opacity: 0.7
                }
            }
        }
    }

    DropArea {
        id: drops
        objectName: "kanban.lane." + lane.laneID + ".drops"
        anchors.fill: parent
        keys: [lane.screen.dragType]
        onDropped: (drop) => {
            const payload = drop.source && drop.source.Drag ? drop.source.Drag.mimeData[lane.screen.dragType] : undefined
            if (lane.screen.drop(payload === undefined ? [] : [payload], lane.laneID))
                drop.accept()
        }
    }
}
