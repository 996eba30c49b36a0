import QtQuick
import QtQuick.Layouts
import Vellastrom

// One comment in the task detail: its author, how long ago it was made, and its text.
ColumnLayout {
    id: row

    required property var modelData
    required property int index
    required property KanbanTaskDetailModel detail
    // Moves on so that the comment's age keeps counting.
    property date now: new Date()

    objectName: "kanban.detail.commentRow." + index
    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        PlainLabel {
            Layout.fillWidth: true
            plainText: row.modelData.author
            font.weight: Font.DemiBold
        }
        SecondaryLabel {
            visible: row.modelData.createdAt != null
            text: visible ? row.detail.age(row.modelData.createdAt, row.now) : ""
            font.pointSize: Fonts.caption
        }
    }
    Timer {
        interval: 10000
        running: row.modelData.createdAt != null
        repeat: true
        onTriggered: row.now = new Date()
    }
    KanbanDetailText {
        Layout.fillWidth: true
        Layout.bottomMargin: 4
        text: row.modelData.body
    }
}
