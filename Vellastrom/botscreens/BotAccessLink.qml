import QtQuick
import QtQuick.Controls
import Vellastrom

// A link to one kind of a bot's access: the kind's symbol and title, and the chevron of a link
// that opens a page.
ItemDelegate {
    id: link

    // One entry of BotAccessKinds.all: kind, title, symbol.
    required property var accessKind

    text: accessKind.title
    icon.source: DesignPalette.symbolSource(accessKind.symbol, palette.buttonText)
    icon.color: palette.buttonText
    icon.width: 16
    icon.height: 16
    rightPadding: 28

    background: Rectangle {
        radius: 6
        color: Qt.rgba(link.palette.windowText.r, link.palette.windowText.g, link.palette.windowText.b,
            link.down ? 0.12 : link.hovered ? 0.06 : 0)
        border.width: link.visualFocus ? 2 : 0
        border.color: link.palette.highlight
    }

    SymbolIcon {
        objectName: link.objectName + ".chevron"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 12
        height: 12
        name: "chevron.right"
        color: Qt.rgba(link.palette.windowText.r, link.palette.windowText.g, link.palette.windowText.b, 0.45)
    }
}
