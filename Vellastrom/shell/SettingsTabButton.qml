import QtQuick
import QtQuick.Controls
import Vellastrom

// A tab of the settings window: a symbol above its title.
TabButton {
    id: tab

    property string symbol

    width: implicitWidth
    leftPadding: 14
    rightPadding: 14
    display: AbstractButton.TextUnderIcon
    icon.source: DesignPalette.symbolSource(symbol, palette.windowText)
    icon.color: checked ? palette.highlight : palette.windowText
    icon.width: 20
    icon.height: 20
}
