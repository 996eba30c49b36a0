import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The task detail's sections, top to bottom: the task, its texts, the move menu, the runs, the
// comments with the composer, and the message of a failed load or change.
ColumnLayout {
    id: form

    required property KanbanTaskDetailModel detail
    // The sheet's scroller, kept showing the comment's caret.
    property Item scroller

    signal moveRequested(string status)

    spacing: 14

    SettingsSection {
        Layout.fillWidth: true

        KanbanDetailText {
            objectName: "kanban.detail.title"
            Layout.fillWidth: true
            text: form.detail.title
            font.pointSize: Fonts.headline + 4
            font.weight: Font.DemiBold
        }
        LabeledRow {
            objectName: "kanban.detail.status"
            Layout.fillWidth: true
            label: qsTr("Status")
            value: form.detail.statusLabel
        }
        LabeledRow {
            objectName: "kanban.detail.assignee"
            Layout.fillWidth: true
            label: qsTr("Assigned to")
            value: form.detail.assigneeName
        }
        LabeledRow {
            objectName: "kanban.detail.priority"
            Layout.fillWidth: true
            label: qsTr("Priority")
            value: form.detail.priorityText
        }
        LabeledRow {
            objectName: "kanban.detail.created"
            Layout.fillWidth: true
            visible: form.detail.createdText.length > 0
            label: qsTr("Created")
            value: form.detail.createdText
        }
    }

    KanbanDetailSection {
        objectName: "kanban.detail.instructions"
        header: qsTr("Instructions")
        shown: form.detail.instructions.length > 0
        text: form.detail.instructions
    }
    KanbanDetailSection {
        objectName: "kanban.detail.blocked"
        header: qsTr("Blocked")
        shown: form.detail.blockReason != null
        text: shown ? form.detail.blockReason : ""
    }
    KanbanDetailSection {
        objectName: "kanban.detail.summary"
        header: qsTr("Latest summary")
        shown: form.detail.summary.length > 0
        text: form.detail.summary
    }
    KanbanDetailSection {
        objectName: "kanban.detail.result"
        header: qsTr("Result")
        shown: form.detail.result.length > 0
        text: form.detail.result
    }
    KanbanDetailSection {
        objectName: "kanban.detail.failure"
        header: qsTr("Last failure")
        shown: form.detail.failure != null
        text: shown ? form.detail.failure : ""
        textColor: Tints.orange
    }

    SettingsSection {
        Layout.fillWidth: true
        footer: qsTr("Voderi can automatically start Ready tasks assigned to a bot.")

        Button {
            id: moveButton
            objectName: "kanban.detail.move"
            text: qsTr("Move task")
            icon.source: DesignPalette.symbolSource("arrow.right.square", palette.buttonText)
            enabled: form.detail.canChange
            onClicked: moveMenu.open()

            Menu {
                id: moveMenu
                y: moveButton.height

                Instantiator {
                    model: form.detail.moveTargets
                    delegate: PlainMenuItem {
                        required property var modelData
                        objectName: "kanban.detail.move." + modelData.id
                        plainText: modelData.label
                        onTriggered: form.moveRequested(modelData.id)
                    }
                    onObjectAdded: (index, object) => moveMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => moveMenu.removeItem(object)
                }
                MenuItem {
                    objectName: "kanban.detail.move.archived"
                    text: qsTr("Archive")
                    icon.source: DesignPalette.symbolSource("archivebox", palette.text)
                    onTriggered: form.moveRequested("archived")
                }
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        visible: form.detail.runs.length > 0
        header: qsTr("Run history")

        Repeater {
            model: form.detail.runs
            delegate: KanbanRunRow {
                Layout.fillWidth: true
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        header: qsTr("Comments")

        Repeater {
            model: form.detail.comments
            delegate: KanbanCommentRow {
                Layout.fillWidth: true
                detail: form.detail
            }
        }
        KanbanEditorField {
            objectName: "kanban.detail.comment"
            Layout.fillWidth: true
            placeholderText: qsTr("Leave a comment…")
            lines: 3
            maximumLines: 8
            sheetScroller: form.scroller
            text: form.detail.comment
            onTextChanged: form.detail.comment = text
        }
        Button {
            objectName: "kanban.detail.post"
            text: qsTr("Post comment")
            icon.source: DesignPalette.symbolSource("paperplane", palette.buttonText)
            enabled: form.detail.canPost
            onClicked: form.detail.post()
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        visible: form.detail.message != null

        KanbanDetailText {
            objectName: "kanban.detail.message"
            Layout.fillWidth: true
            text: form.detail.message != null ? form.detail.message : ""
            opacity: 0.62
        }
        Button {
            objectName: "kanban.detail.refresh"
            text: qsTr("Refresh details")
            onClicked: form.detail.refresh()
        }
    }
}
