import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The title bar of a pane: its title (and subtitle) and, at the trailing end, its toolbar items.
ToolBar {
    id: header

    property string title
    property string subtitle
    default property alias items: trailing.data
    // Items before the title, such as a back button.
    property alias leadingItems: leading.data

    leftPadding: 14
    rightPadding: 8
    background: Rectangle {
        color: header.palette.window
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: header.palette.mid
            opacity: 0.5
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            id: leading
            spacing: 2
            visible: children.length > 0
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 0

            PlainLabel {
                Layout.fillWidth: true
                plainText: header.title
                elide: Text.ElideRight
                font.pointSize: Fonts.headline + 1
                font.weight: Font.DemiBold
            }
            SecondaryLabel {
                Layout.fillWidth: true
                visible: header.subtitle.length > 0
                plainText: header.subtitle
                elide: Text.ElideRight
                font.pointSize: Fonts.caption
            }
        }
        RowLayout {
            id: trailing
            spacing: 2
        }
    }
}
