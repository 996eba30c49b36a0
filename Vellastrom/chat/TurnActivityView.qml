import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// A turn's reasoning and tool calls behind a "Reasoning & tools" disclosure.
Item {
    id: view

    required property string turnID
    // [{kind: "reasoning", id, text} or {kind: "tool", …}]
    required property var activity
    property bool isRunning: false
    property bool isExpanded: false

    signal toggled()

    objectName: "chat.reasoning." + turnID
    implicitHeight: column.implicitHeight + 24

    CardBackground {
        anchors.fill: parent
        radius: 16
        tintOpacity: 0.035
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 0

        AbstractButton {
            objectName: "chat.reasoning.toggle." + view.turnID
            Layout.fillWidth: true
            implicitHeight: title.implicitHeight
            onClicked: view.toggled()
            Accessible.name: title.text
            contentItem: RowLayout {
                spacing: 6
                SymbolIcon {
                    name: view.isExpanded ? "chevron.down" : "chevron.right"
                    implicitWidth: 12
                    implicitHeight: 12
                }
                Label {
                    id: title
                    Layout.fillWidth: true
                    text: qsTr("Reasoning & tools")
                    font.pointSize: Fonts.caption
                }
            }
        }

        ColumnLayout {
            visible: view.isExpanded
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 16

            Repeater {
                model: view.isExpanded ? view.activity : []

                delegate: Loader {
                    id: entry
                    required property var modelData
                    Layout.fillWidth: true
                    sourceComponent: entry.modelData.kind === "tool" ? toolEntry : reasoningEntry

                    Component {
                        id: reasoningEntry
                        TextEdit {
                            text: entry.modelData.text
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            font.pointSize: Fonts.body
                            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
                        }
                    }
                    Component {
                        id: toolEntry
                        ToolActivityRow {
                            tool: entry.modelData
                            isTurnRunning: view.isRunning
                        }
                    }
                }
            }
        }
    }
}
