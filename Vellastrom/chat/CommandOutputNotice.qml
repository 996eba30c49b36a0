import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The last command's output in brief above the composer, with "View" for all of it.
Rectangle {
    id: notice

    // {id, command, text, preparedText}
    required property var output

    signal opened()
    signal dismissed()

    objectName: "chat.commandOutput"
    implicitHeight: row.implicitHeight + 20
    radius: 12
    color: palette.base
    border.width: 1
    border.color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.1)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            PlainLabel {
                Layout.fillWidth: true
                plainText: notice.output.command
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: "monospace"
                font.pointSize: Fonts.caption
                font.weight: Font.Medium
            }
            SecondaryLabel {
                Layout.fillWidth: true
                plainText: notice.output.text
                font.pointSize: Fonts.caption
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Button {
            objectName: "chat.commandOutput.view"
            text: qsTr("View")
            onClicked: notice.opened()
        }
        ToolButton {
            objectName: "chat.commandOutput.dismiss"
            icon.source: DesignPalette.symbolSource("xmark", palette.windowText)
            display: AbstractButton.IconOnly
            text: qsTr("Dismiss")
            Accessible.name: text
            onClicked: notice.dismissed()
        }
    }
}
