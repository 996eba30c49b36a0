import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The sheet that creates or edits a task; this version says only which.
Dialog {
    id: sheet

    property KanbanWorkspace store
    // The editor request (kanbanEditorRequest).
    property var request

    objectName: "kanban.editor"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(320, Math.min(460, parent ? parent.width - 40 : 460))
    modal: true
    padding: 20

    header: Label {
        padding: 20
        bottomPadding: 0
        text: sheet.request && !sheet.request.isNew ? qsTr("Edit task") : qsTr("New task")
        font.pointSize: Fonts.headline + 2
        font.weight: Font.DemiBold
    }

    SecondaryLabel {
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("Creating and editing tasks is coming in a later version of Vellastrom.")
    }

    footer: DialogButtonBox {
        Button {
            objectName: "kanban.editor.done"
            text: qsTr("Done")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
