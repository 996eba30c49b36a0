import QtQuick
import Vellastrom

// A small indeterminate progress indicator: a dotted circle turning while it is shown.
SymbolIcon {
    id: spinner

    property bool running: visible

    implicitWidth: 16
    implicitHeight: 16
    name: "circle.dotted"
    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)

    RotationAnimator on rotation {
        running: spinner.running
        from: 0
        to: 360
        duration: 1200
        loops: Animation.Infinite
    }
}
