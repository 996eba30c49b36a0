import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// A lane's heading: the status's colour dot, its label and how many cards the lane shows.
RowLayout {
    id: heading

    property string status
    property string label
    property string count

    spacing: 8

    Rectangle {
        Layout.preferredWidth: 8
        Layout.preferredHeight: 8
        radius: 4
        color: KanbanStatusColors.color(heading.status, DesignPalette.dark, Qt.rgba(heading.palette.windowText.r,
            heading.palette.windowText.g, heading.palette.windowText.b, 0.62))
    }
    PlainLabel {
        objectName: "kanban.lane." + heading.status + ".label"
        Layout.minimumWidth: 0
        // The label takes what the dot and the count leave, up to its own width, and elides.
        Layout.fillWidth: true
        Layout.maximumWidth: Math.ceil(implicitWidth)
        maximumLineCount: 1
        plainText: heading.label
        elide: Text.ElideRight
        font.weight: Font.DemiBold
    }
    SecondaryLabel {
        id: countLabel
        objectName: "kanban.lane." + heading.status + ".count"
        text: heading.count
        textFormat: Text.PlainText
        font.pointSize: Fonts.caption
    }
    Item { Layout.fillWidth: true }
}
