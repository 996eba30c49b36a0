import QtQuick
import Vellastrom

// One transcript row: a message, a turn's activity, or a hand-off call.
Item {
    id: row

    required property string kind
    required property string turnID
    required property var message
    required property var activity
    required property var handoff
    property Conversation conversation
    property string runningTurnID
    property bool reasoningExpanded: false

    signal reasoningToggled()

    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: row.width
        sourceComponent: row.kind === "message" ? messageRow
            : row.kind === "activity" ? activityRow
            : row.handoff !== undefined ? handoffRow : null
    }

    Component {
        id: messageRow
        MessageView {
            message: row.message
            handoff: row.handoff
            conversation: row.conversation
        }
    }
    Component {
        id: activityRow
        TurnActivityView {
            turnID: row.turnID
            activity: row.activity
            isRunning: row.turnID === row.runningTurnID
            isExpanded: row.reasoningExpanded
            onToggled: row.reasoningToggled()
        }
    }
    Component {
        id: handoffRow
        AgentHandoffView {
            handoff: row.handoff
        }
    }
}
