import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// One task on the board: its title, short text and last failure, then its assignee, priority,
// comment count and subtask progress. A click asks for the task's detail, a right click for its
// menu; dragging it starts a drag of its task. The card stands at once and its texts follow in
// the window's idle time, so a lane of cards appearing holds no frame back.
Item {
    id: card

    required property string taskID
    required property string status
    required property string title
    required property string shortText
    required property string failure
    required property string assignee
    required property string assigneeName
    required property bool isWorking
    required property string priority
    required property string comments
    required property string progress
    property BotAppearanceStore appearances

    signal opened()
    signal menuRequested(point scenePoint)
    // The board follows the drag from here on, and ends it.
    signal dragStarted(point scenePoint)

    objectName: "kanban.task." + taskID
    implicitHeight: textsHeight + 32
    // The height of the texts, kept by the texts once they are there: until then, that of a
    // one-line title and no more. Kept rather than bound, so the card's height and the texts
    // built into it never wait for each other.
    property real textsHeight: 60

    readonly property color secondary: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
    readonly property color orange: DesignPalette.namedColor("orange", DesignPalette.dark)

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: card.palette.base
        border.width: 1
        border.color: Qt.rgba(card.palette.windowText.r, card.palette.windowText.g, card.palette.windowText.b, 0.06)
    }

    Loader {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        asynchronous: true
        sourceComponent: texts
    }
    // A card let go of (by its list, or with the board) stops building its texts before its
    // context goes.
    Component.onDestruction: content.active = false

    Component {
        id: texts

        ColumnLayout {
            objectName: "kanban.task." + card.taskID + ".texts"
            // The card's width, not the texts' own: a long word never widens the card.
            width: content.width
            spacing: 12
            onImplicitHeightChanged: card.textsHeight = implicitHeight
            Component.onCompleted: card.textsHeight = implicitHeight

            PlainLabel {
                Layout.fillWidth: true
                plainText: card.title
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.pointSize: Fonts.headline
                font.weight: Font.DemiBold
            }
            SecondaryLabel {
                Layout.fillWidth: true
                visible: card.shortText.length > 0
                plainText: card.shortText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true
                visible: card.failure.length > 0
                spacing: 6
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    name: "exclamationmark.circle"
                    color: card.orange
                }
                PlainLabel {
                    Layout.fillWidth: true
                    plainText: card.failure
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: card.orange
                    font.pointSize: Fonts.caption
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                BotAvatar {
                    visible: card.assignee.length > 0
                    appearances: card.appearances
                    profileID: card.assignee
                    size: 24
                    isWorking: card.isWorking
                }
                SymbolIcon {
                    visible: card.assignee.length === 0
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    name: "person.crop.circle.dashed"
                    color: card.secondary
                }
                SecondaryLabel {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 2
                    plainText: card.assignee.length > 0 ? card.assigneeName : qsTr("Unassigned")
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pointSize: Fonts.caption
                }
                SymbolIcon {
                    visible: card.priority.length > 0
                    Layout.preferredWidth: 11
                    Layout.preferredHeight: 11
                    name: "flag.fill"
                    color: card.orange
                }
                Label {
                    visible: card.priority.length > 0
                    text: card.priority
                    textFormat: Text.PlainText
                    color: card.orange
                    font.pointSize: Fonts.caption
                }
                SymbolIcon {
                    visible: card.comments.length > 0
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    name: "text.bubble"
                    color: card.secondary
                }
                SecondaryLabel {
                    visible: card.comments.length > 0
                    text: card.comments
                    textFormat: Text.PlainText
                    font.pointSize: Fonts.caption
                }
                SecondaryLabel {
                    visible: card.progress.length > 0
                    text: card.progress
                    textFormat: Text.PlainText
                    font.pointSize: Fonts.caption
                }
            }
        }
    }

    // Presses on a card stay with it: the lane and the board beneath scroll by wheel and scroll
    // bar, not by dragging a card.
    MouseArea {
        id: pointer
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        preventStealing: true
        cursorShape: dragging ? Qt.ClosedHandCursor : Qt.PointingHandCursor

        property point pressedAt
        property bool dragging: false
        // This press became a drag, so its release is no click.
        property bool dragged: false

        onPressed: (mouse) => {
            pressedAt = Qt.point(mouse.x, mouse.y)
            dragging = false
            dragged = false
            if (mouse.button === Qt.RightButton)
                card.menuRequested(mapToItem(null, mouse.x, mouse.y))
        }
        onPositionChanged: (mouse) => {
            if (!(mouse.buttons & Qt.LeftButton))
                return
            if (!dragging && Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) >= Qt.styleHints.startDragDistance) {
                dragging = true
                card.dragStarted(mapToItem(null, pressedAt.x, pressedAt.y))
            }
        }
        onReleased: (mouse) => {
            if (mouse.button === Qt.LeftButton && dragging) {
                dragging = false
                dragged = true
            }
        }
        onClicked: (mouse) => {
            if (mouse.button === Qt.LeftButton && !dragged)
                card.opened()
        }
        onCanceled: dragging = false
    }
}
