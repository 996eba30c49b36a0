import QtQuick
import QtQuick.Controls
import Vellastrom

// A window of the application, drawn in the desktop's palette (light or dark) with the system
// blue as its accent. Qt Quick Controls' Fusion style would otherwise keep its own light colours.
ApplicationWindow {
    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    palette.window: system.window
    palette.windowText: system.windowText
    palette.base: system.base
    palette.alternateBase: system.alternateBase
    palette.text: system.text
    palette.button: system.button
    palette.buttonText: system.buttonText
    palette.light: system.light
    palette.midlight: system.midlight
    palette.mid: system.mid
    palette.dark: system.dark
    palette.shadow: system.shadow
    palette.placeholderText: system.placeholderText
    palette.toolTipBase: system.base
    palette.toolTipText: system.text
    palette.highlight: SystemColor.named("blue")
    palette.highlightedText: "white"
    palette.link: SystemColor.named("blue")
}
