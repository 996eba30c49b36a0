import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// Confirms the move of a task to another status, or its archiving: it names the target, says
// what the move sets off, asks for a note when the task is blocked or done, and closes when the
// store has carried the move out. While the move runs, nothing in it can be changed.
Sheet {
    id: sheet

    property KanbanWorkspace store
    property var request
    readonly property bool busy: store !== null && store.isMutating

    objectName: "kanban.move"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(320, Math.min(500, parent ? parent.width - 40 : 500))
    height: Math.max(320, Math.min(450, parent ? parent.height - 40 : 450))
    modal: true
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnEscape
    padding: 20

    onRequestChanged: {
        if (request)
            form.request = request
    }
    onOpened: {
        if (store)
            store.error = null
    }

    KanbanMoveForm {
        id: form
        store: sheet.store
        onMoved: sheet.close()
    }

    header: Label {
        objectName: "kanban.move.title"
        padding: 20
        bottomPadding: 0
        text: form.title
        font.pointSize: Fonts.headline + 2
        font.weight: Font.DemiBold
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        enabled: !sheet.busy

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 14

            SettingsSection {
                Layout.fillWidth: true
                footer: form.footer

                PlainLabel {
                    objectName: "kanban.move.taskTitle"
                    Layout.fillWidth: true
                    plainText: form.headline
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font.weight: Font.DemiBold
                }
                LabeledRow {
                    objectName: "kanban.move.target"
                    Layout.fillWidth: true
                    label: qsTr("Move to")
                    value: form.targetLabel
                }
            }

            SettingsSection {
                Layout.fillWidth: true
                visible: form.noteHeader.length > 0
                header: form.noteHeader

                KanbanEditorField {
                    objectName: "kanban.move.note"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Add details…")
                    lines: 4
                    maximumLines: 10
                    sheetScroller: scroller.contentItem
                    text: form.note
                    onTextChanged: form.note = text
                }
            }

            KanbanStoreError {
                objectName: "kanban.move.error"
                Layout.fillWidth: true
                store: sheet.store
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "kanban.move.cancel"
            text: qsTr("Cancel")
            enabled: !sheet.busy
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "kanban.move.confirm"
            text: form.isArchive ? qsTr("Archive") : qsTr("Move")
            enabled: form.canConfirm
            highlighted: true
            palette.highlight: form.isArchive ? Tints.red : sheet.palette.highlight
            onClicked: form.confirm()
        }
        onRejected: sheet.close()
    }
}
