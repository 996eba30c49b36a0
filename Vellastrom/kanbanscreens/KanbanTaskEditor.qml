import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The sheet that creates a task on a board or changes one: title, instructions, the bot it is
// assigned to and its priority. It hands the draft to the store and closes once the store has
// saved it; while saving, nothing in it can be changed.
Sheet {
    id: sheet

    property KanbanWorkspace store
    property ServerWorkspace server
    // The editor request (kanbanEditorRequest).
    property var request
    readonly property bool busy: store !== null && store.isMutating

    objectName: "kanban.editor"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(320, Math.min(560, parent ? parent.width - 40 : 560))
    height: Math.max(400, Math.min(600, parent ? parent.height - 40 : 600))
    modal: true
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnEscape
    padding: 20

    onRequestChanged: {
        if (request)
            form.request = request
    }
    onOpened: form.prepare()

    KanbanTaskEditorForm {
        id: form
        store: sheet.store
        server: sheet.server
        onSaved: sheet.close()
    }

    header: Label {
        objectName: "kanban.editor.heading"
        padding: 20
        bottomPadding: 0
        text: form.heading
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
                header: qsTr("Task")

                KanbanEditorField {
                    objectName: "kanban.editor.title"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Title")
                    lines: 1
                    maximumLines: 4
                    sheetScroller: scroller.contentItem
                    text: form.title
                    onTextChanged: form.title = text
                }
                KanbanEditorField {
                    objectName: "kanban.editor.body"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Instructions")
                    lines: 6
                    maximumLines: 16
                    sheetScroller: scroller.contentItem
                    text: form.body
                    onTextChanged: form.body = text
                }
            }

            SettingsSection {
                Layout.fillWidth: true
                footer: qsTr("Higher-priority tasks are picked up first. New tasks start in Triage; move them to Ready when they should begin.")

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Label {
                        text: qsTr("Assigned bot")
                    }
                    PlainComboBox {
                        objectName: "kanban.editor.assignee"
                        Layout.fillWidth: true
                        model: form.pickerRows
                        textRole: "name"
                        currentIndex: form.assigneeRow
                        onActivated: index => form.chooseRow(index)
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    LabeledRow {
                        objectName: "kanban.editor.priority"
                        Layout.fillWidth: true
                        label: qsTr("Priority")
                        value: form.priorityText
                    }
                    ToolButton {
                        objectName: "kanban.editor.priority.decrement"
                        text: "−"
                        onClicked: form.priority = form.priority - 1
                    }
                    ToolButton {
                        objectName: "kanban.editor.priority.increment"
                        text: "+"
                        onClicked: form.priority = form.priority + 1
                    }
                }
            }

            KanbanStoreError {
                objectName: "kanban.editor.error"
                Layout.fillWidth: true
                store: sheet.store
            }
        }
    }

    Pane {
        objectName: "kanban.editor.saving"
        anchors.centerIn: parent
        visible: sheet.busy
        background: Rectangle {
            radius: 16
            color: sheet.palette.window
            opacity: 0.94
        }
        RowLayout {
            spacing: 8
            ProgressSpinner {}
            Label {
                text: qsTr("Saving task…")
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "kanban.editor.cancel"
            text: qsTr("Cancel")
            enabled: !sheet.busy
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "kanban.editor.confirm"
            text: form.confirmTitle
            enabled: form.canConfirm
            highlighted: true
            onClicked: form.confirm()
        }
        onRejected: sheet.close()
    }
}
