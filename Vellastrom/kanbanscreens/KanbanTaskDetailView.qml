import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The sheet of one task's detail; this version names the task.
Dialog {
    id: sheet

    property KanbanWorkspace store
    // The task selection (kanbanTaskSelection).
    property var request

    objectName: "kanban.detail"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(320, Math.min(460, parent ? parent.width - 40 : 460))
    modal: true
    padding: 20

    header: PlainLabel {
        padding: 20
        bottomPadding: 0
        plainText: sheet.request ? sheet.request.taskTitle : ""
        wrapMode: Text.Wrap
        font.pointSize: Fonts.headline + 2
        font.weight: Font.DemiBold
    }

    SecondaryLabel {
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("Task details are coming in a later version of Vellastrom.")
    }

    footer: DialogButtonBox {
        Button {
            objectName: "kanban.detail.done"
            text: qsTr("Done")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
