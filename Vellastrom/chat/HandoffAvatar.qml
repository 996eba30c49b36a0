import QtQuick
import Vellastrom

// One side of a hand-off card: that bot's avatar, or a symbol for an unknown agent.
Item {
    id: avatar

    // Undefined for an agent without an id.
    property var profileID

    implicitWidth: 22
    implicitHeight: 22

    BotAvatar {
        visible: avatar.profileID !== undefined
        anchors.fill: parent
        size: 22
        profileID: avatar.profileID !== undefined ? ChatRules.avatarKey(avatar.profileID) : ""
    }
    SymbolIcon {
        visible: avatar.profileID === undefined
        anchors.fill: parent
        name: "person.2.circle.fill"
        color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
    }
}
