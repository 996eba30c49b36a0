import QtQuick
import QtQuick.Controls
import Vellastrom

// A push button with a symbol before its title; plainly dimmed while it is disabled.
Button {
    id: button

    property string symbol

    icon.source: symbol.length > 0 ? DesignPalette.symbolSource(symbol, palette.buttonText) : ""
    icon.color: palette.buttonText
    icon.width: 14
    icon.height: 14
    opacity: enabled ? 1 : 0.5
}
