import QtQuick
import QtQuick.Controls
import Vellastrom

// The chat's rows drawn natively, newest at the bottom, following the newest row while the view
// is at the end. The open state of each turn's activity belongs to this list.
ListView {
    id: list

    property Conversation conversation
    property string profileName
    property string profileID
    property ProfileListModel profiles
    // Turn ids whose activity is open.
    property var expandedTurns: ({})

    objectName: "chat.transcript"
    clip: true
    spacing: 14
    topMargin: 16
    bottomMargin: 16
    leftMargin: 20
    rightMargin: 20
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    model: ChatRowListModel {
        id: rows
        conversation: list.conversation
        profiles: list.profiles
        profileName: list.profileName
        profileID: list.profileID
    }

    delegate: ChatRowView {
        required property string rowID
        width: list.width - list.leftMargin - list.rightMargin
        conversation: list.conversation
        runningTurnID: rows.runningTurnID
        reasoningExpanded: list.expandedTurns[turnID] === true
        onReasoningToggled: {
            const expanded = Object.assign({}, list.expandedTurns)
            expanded[turnID] = !expanded[turnID]
            list.expandedTurns = expanded
        }
    }

    // Keeps the newest row in view while the reader is at the end.
    property bool atEnd: true
    onMovementEnded: atEnd = list.atYEnd
    onContentHeightChanged: if (atEnd) Qt.callLater(list.positionViewAtEnd)
    onCountChanged: if (atEnd) Qt.callLater(list.positionViewAtEnd)
}
