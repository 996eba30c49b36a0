import QtQuick
import Vellastrom

// A bot's framed icon: the icon of `profileID` from `appearances` (the server's appearance store,
// ServerWorkspace.appearances) on a rounded square of side `size`, tinted with the bot's colour
// unless it is a chick, and a blue dot at its bottom-trailing corner while `isWorking`. It redraws
// when the store's icon for that bot changes; without a store it shows the bot's initial icon.
Item {
    id: avatar

    property BotAppearanceStore appearances
    property string profileID
    property real size: 40
    property bool isWorking: false

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    BotAppearanceLookup {
        id: lookup
        store: avatar.appearances
        profileID: avatar.profileID
    }

    // A little larger than the square: the working dot's rim reaches past it.
    BotIconView {
        id: icon
        anchors.centerIn: parent
        width: avatar.size + 2 * icon.overhang
        height: width
        framed: true
        appearance: lookup.appearance
        isWorking: avatar.isWorking
        mirrored: avatar.LayoutMirroring.enabled
        dark: DesignPalette.dark
        windowColor: avatar.palette.window
        secondaryColor: Qt.rgba(avatar.palette.windowText.r, avatar.palette.windowText.g, avatar.palette.windowText.b, 0.62)
    }
}
