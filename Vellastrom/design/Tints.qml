pragma Singleton
import QtQuick

// Tints.red: the system red of the current palette, for failures and destructive actions. The
// palette is dark when its window background is darker than its text.
QtObject {
    readonly property SystemPalette system: SystemPalette {}
    readonly property bool dark: system.window.hslLightness < system.windowText.hslLightness
    readonly property color red: dark ? "#ff453a" : "#ff3b30"
}
