import QtQuick
import QtQuick.Controls
import Vellastrom

// The screen's main action: filled with the accent colour, large, with an optional symbol.
Button {
    id: button

    property string symbol

    padding: 10
    leftPadding: 22
    rightPadding: 22
    font.pointSize: Fonts.body + 1
    palette.buttonText: "white"
    icon.source: symbol.length > 0 ? DesignPalette.symbolSource(symbol, "white") : ""
    icon.color: "white"
    icon.width: 16
    icon.height: 16

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 34
        radius: height / 2
        color: button.down ? Qt.darker(button.palette.highlight, 1.2)
            : button.hovered ? Qt.lighter(button.palette.highlight, 1.08) : button.palette.highlight
        opacity: button.enabled ? 1 : 0.5
        border.width: button.visualFocus ? 2 : 0
        border.color: Qt.lighter(button.palette.highlight, 1.5)
    }
}
