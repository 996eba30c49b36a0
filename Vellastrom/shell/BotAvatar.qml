import QtQuick
import Vellastrom

// A bot's framed icon, drawn from the server's appearance store.
Item {
    id: avatar

    property BotAppearanceStore appearances
    property string profileID
    property real size: 24
    property bool isWorking: false

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: avatar.size * 0.32
        color: Qt.rgba(SystemColor.named("blue").r, SystemColor.named("blue").g, SystemColor.named("blue").b, 0.15)
    }
    SymbolIcon {
        anchors.centerIn: parent
        width: avatar.size * 0.48
        height: width
        name: "sparkles"
        color: SystemColor.named("blue")
    }
}
