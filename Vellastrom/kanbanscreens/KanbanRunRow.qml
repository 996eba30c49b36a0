import QtQuick
import QtQuick.Layouts
import Vellastrom

// One worker run in the task detail: its outcome and bot, when it started, its summary and its
// error.
ColumnLayout {
    id: row

    required property var modelData
    required property int index

    objectName: "kanban.detail.run." + index
    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        PlainLabel {
            Layout.fillWidth: true
            plainText: row.modelData.outcome
            font.weight: Font.DemiBold
        }
        SecondaryLabel {
            plainText: row.modelData.profileName
        }
    }
    SecondaryLabel {
        visible: row.modelData.started.length > 0
        text: row.modelData.started
        font.pointSize: Fonts.caption
    }
    KanbanDetailText {
        Layout.fillWidth: true
        visible: row.modelData.summary.length > 0
        text: row.modelData.summary
    }
    KanbanDetailText {
        Layout.fillWidth: true
        Layout.bottomMargin: 4
        visible: row.modelData.hasError
        text: row.modelData.error
        color: Tints.orange
    }
}
