import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// A sheet's title bar with actions: its title (which may be a server's text, such as a bot's
// name) in a plain label, items at its leading and trailing ends; in place of the style's title,
// which reads markup.
ToolBar {
    id: header

    property string title
    property alias leading: leadingItems.data
    property alias trailing: trailingItems.data

    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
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
            id: leadingItems
            spacing: 4
        }
        PlainLabel {
            objectName: header.objectName.length > 0 ? header.objectName + ".title" : ""
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            plainText: header.title
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            font.pointSize: Fonts.headline + 1
            font.weight: Font.DemiBold
        }
        RowLayout {
            id: trailingItems
            spacing: 4
        }
    }
}
