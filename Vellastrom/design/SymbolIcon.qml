import QtQuick
import Vellastrom

// A symbol drawn from the bundled icons, tinted (the palette's text colour unless told otherwise).
Item {
    id: icon

    property string name
    property color color: palette.windowText

    implicitWidth: 16
    implicitHeight: 16
    Accessible.ignored: true

    Image {
        anchors.fill: parent
        sourceSize: Qt.size(Math.ceil(icon.width * Screen.devicePixelRatio), Math.ceil(icon.height * Screen.devicePixelRatio))
        source: icon.name.length > 0 && icon.width > 0 ? DesignPalette.symbolSource(icon.name, icon.color) : ""
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
