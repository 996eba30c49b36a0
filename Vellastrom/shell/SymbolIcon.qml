import QtQuick
import Vellastrom

// A symbol drawn from the bundled icons, tinted (the palette's text colour unless told otherwise).
Image {
    id: icon

    property string name
    property color color: palette.windowText

    implicitWidth: 16
    implicitHeight: 16
    sourceSize: Qt.size(Math.ceil(width * Screen.devicePixelRatio), Math.ceil(height * Screen.devicePixelRatio))
    source: name.length > 0 ? DesignPalette.symbolSource(name, icon.color) : ""
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.ignored: true
}
