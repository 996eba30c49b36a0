import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// A sheet's title bar: its title as plain text (a bot's name may hold markup), items at its
// leading and trailing ends. A sheet whose title can come from a server uses it instead of the
// style's own title.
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
        Label {
            objectName: header.objectName.length > 0 ? header.objectName + ".title" : ""
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: header.title
            textFormat: Text.PlainText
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
