import QtQuick
import QtQuick.Controls
import Vellastrom

// A window of the application, drawn in the desktop's palette (light or dark) with the system
// blue as its accent. Qt Quick Controls' Fusion style would otherwise keep its own light colours.
// Each colour group is set on its own: a disabled control takes the desktop's disabled colours,
// and an inactive window keeps the active ones.
ApplicationWindow {
    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }
    SystemPalette {
        id: systemDisabled
        colorGroup: SystemPalette.Disabled
    }

    palette.active.window: system.window
    palette.active.windowText: system.windowText
    palette.active.base: system.base
    palette.active.alternateBase: system.alternateBase
    palette.active.text: system.text
    palette.active.button: system.button
    palette.active.buttonText: system.buttonText
    palette.active.light: system.light
    palette.active.midlight: system.midlight
    palette.active.mid: system.mid
    palette.active.dark: system.dark
    palette.active.shadow: system.shadow
    palette.active.placeholderText: system.placeholderText
    palette.active.toolTipBase: system.base
    palette.active.toolTipText: system.text
    palette.active.highlight: SystemColor.named("blue")
    palette.active.highlightedText: "white"
    palette.active.link: SystemColor.named("blue")

    palette.inactive.window: system.window
    palette.inactive.windowText: system.windowText
    palette.inactive.base: system.base
    palette.inactive.alternateBase: system.alternateBase
    palette.inactive.text: system.text
    palette.inactive.button: system.button
    palette.inactive.buttonText: system.buttonText
    palette.inactive.light: system.light
    palette.inactive.midlight: system.midlight
    palette.inactive.mid: system.mid
    palette.inactive.dark: system.dark
    palette.inactive.shadow: system.shadow
    palette.inactive.placeholderText: system.placeholderText
    palette.inactive.toolTipBase: system.base
    palette.inactive.toolTipText: system.text
    palette.inactive.highlight: SystemColor.named("blue")
    palette.inactive.highlightedText: "white"
    palette.inactive.link: SystemColor.named("blue")

    palette.disabled.window: systemDisabled.window
    palette.disabled.windowText: systemDisabled.windowText
    palette.disabled.base: systemDisabled.base
    palette.disabled.alternateBase: systemDisabled.alternateBase
    palette.disabled.text: systemDisabled.text
    palette.disabled.button: systemDisabled.button
    palette.disabled.buttonText: systemDisabled.buttonText
    palette.disabled.light: systemDisabled.light
    palette.disabled.midlight: systemDisabled.midlight
    palette.disabled.mid: systemDisabled.mid
    palette.disabled.dark: systemDisabled.dark
    palette.disabled.shadow: systemDisabled.shadow
    palette.disabled.placeholderText: systemDisabled.placeholderText
    palette.disabled.toolTipBase: systemDisabled.base
    palette.disabled.toolTipText: systemDisabled.text
    palette.disabled.highlight: systemDisabled.highlight
    palette.disabled.highlightedText: systemDisabled.highlightedText
    palette.disabled.link: SystemColor.named("blue")
}
