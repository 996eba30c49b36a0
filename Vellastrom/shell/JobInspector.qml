import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// One job's full definition, read-only: its schedule and runs, its instructions, its script and
// its last error. Shows nothing without a job.
Pane {
    id: inspector

    // As JobsTable.selectedJob gives it, or null.
    property var job: null

    padding: 0
    background: Rectangle {
        color: inspector.palette.window
        Rectangle {
            width: 1
            height: parent.height
            color: inspector.palette.mid
            opacity: 0.5
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        visible: inspector.job !== null
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth - 28
            x: 14
            spacing: 16

            Item { Layout.preferredHeight: 0 }

            SettingsSection {
                Layout.fillWidth: true
                header: inspector.job ? inspector.job.name : ""

                LabeledRow {
                    objectName: "inspector.schedule"
                    Layout.fillWidth: true
                    label: qsTr("Schedule")
                    value: inspector.job ? inspector.job.schedule : ""
                }
                LabeledRow {
                    objectName: "inspector.nextRun"
                    Layout.fillWidth: true
                    visible: !!inspector.job && inspector.job.nextRun.length > 0
                    label: qsTr("Next run")
                    value: inspector.job ? inspector.job.nextRun : ""
                }
                LabeledRow {
                    objectName: "inspector.lastRun"
                    Layout.fillWidth: true
                    visible: !!inspector.job && inspector.job.lastRun.length > 0
                    label: qsTr("Last run")
                    value: inspector.job ? inspector.job.lastRun : ""
                }
            }
            SettingsSection {
                objectName: "inspector.instructions"
                Layout.fillWidth: true
                visible: !!inspector.job && inspector.job.prompt.length > 0
                header: qsTr("Instructions")

                TextEdit {
                    Layout.fillWidth: true
                    text: inspector.job ? inspector.job.prompt : ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: palette.windowText
                    selectionColor: palette.highlight
                    selectedTextColor: palette.highlightedText
                    font.pointSize: Fonts.body
                }
            }
            SettingsSection {
                objectName: "inspector.script"
                Layout.fillWidth: true
                visible: !!inspector.job && inspector.job.script.length > 0
                header: qsTr("Script")

                TextEdit {
                    Layout.fillWidth: true
                    text: inspector.job ? inspector.job.script : ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    color: palette.windowText
                    selectionColor: palette.highlight
                    selectedTextColor: palette.highlightedText
                    font.family: "monospace"
                    font.pointSize: Fonts.caption
                }
            }
            SettingsSection {
                objectName: "inspector.lastError"
                Layout.fillWidth: true
                visible: !!inspector.job && inspector.job.lastError !== null
                header: qsTr("Last error")

                ErrorText {
                    Layout.fillWidth: true
                    text: inspector.job && inspector.job.lastError !== null ? inspector.job.lastError : ""
                }
            }
            Item { Layout.preferredHeight: 0 }
        }
    }
}
