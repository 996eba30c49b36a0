import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// A line of the jobs table, its header line included: the job, its bot, its schedule, and its
// status in a column 80 points wide.
ItemDelegate {
    id: line

    property bool isHeader: false
    property bool selected: false
    property bool alternate: false
    required property string name
    required property string botName
    required property string schedule
    required property string statusText

    readonly property color textColor: selected ? palette.highlightedText : palette.windowText

    hoverEnabled: !isHeader
    focusPolicy: Qt.NoFocus
    topPadding: isHeader ? 6 : 5
    bottomPadding: isHeader ? 6 : 5
    leftPadding: 12
    rightPadding: 12
    background: Rectangle {
        color: line.selected ? line.palette.highlight
            : line.isHeader ? line.palette.window
            : line.alternate ? Qt.rgba(0.5, 0.5, 0.5, 0.06) : "transparent"
        Rectangle {
            visible: line.isHeader
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: line.palette.mid
            opacity: 0.5
        }
    }

    contentItem: RowLayout {
        spacing: 12

        Repeater {
            model: [line.name, line.botName, line.schedule]

            PlainLabel {
                required property string modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                plainText: modelData
                elide: Text.ElideRight
                maximumLineCount: 1
                color: line.textColor
                opacity: line.isHeader ? 0.62 : 1
                font.weight: line.isHeader ? Font.DemiBold : Font.Normal
                font.pointSize: line.isHeader ? Fonts.caption : Fonts.body
            }
        }
        Label {
            Layout.preferredWidth: 80
            text: line.statusText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: line.textColor
            opacity: line.isHeader ? 0.62 : 1
            font.weight: line.isHeader ? Font.DemiBold : Font.Normal
            font.pointSize: line.isHeader ? Fonts.caption : Fonts.body
        }
    }
}
