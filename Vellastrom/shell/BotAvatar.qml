import QtQuick
import Vellastrom

// A bot's round icon: the bot symbol on a tinted disc, with a dot while the bot works. The
// server's appearance store is passed along for the bot's own colour and symbol.
Item {
    id: avatar

    property BotAppearanceStore appearances
    property string profileID
    property real size: 22
    property bool isWorking: false

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(palette.highlight.r, palette.highlight.g, palette.highlight.b, 0.16)
    }
    SymbolIcon {
        anchors.centerIn: parent
        width: avatar.size * 0.56
        height: width
        name: "bird.fill"
        color: palette.highlight
    }
    Rectangle {
        visible: avatar.isWorking
        width: avatar.size * 0.28
        height: width
        radius: width / 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: "#34c759"
        border.width: 1.5
        border.color: palette.window
    }
}
