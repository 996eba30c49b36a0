import QtQuick
import QtQuick.Controls
import Vellastrom

// A toolbar button: its symbol, with its title shown beside it or only as a tooltip.
ToolButton {
    id: button

    property string symbol
    property string help: text
    // False hides the tip, as while the button's own menu is open over where it would show.
    property bool showsHelp: true

    display: symbol.length > 0 ? AbstractButton.IconOnly : AbstractButton.TextOnly
    icon.source: symbol.length > 0 ? DesignPalette.symbolSource(symbol, palette.buttonText) : ""
    icon.color: palette.buttonText
    icon.width: 16
    icon.height: 16
    opacity: enabled ? 1 : 0.45
    ToolTip.visible: hovered && showsHelp && help.length > 0
    ToolTip.delay: 600
    ToolTip.text: help
}
