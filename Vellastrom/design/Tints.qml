pragma Singleton
import QtQuick

// Tints.red: the system red of the current palette, for failures and destructive actions;
// Tints.orange, for failures that are a task's history rather than the app's. The palette is dark when its window background is darker than its text.
QtObject {
    readonly property SystemPalette system: SystemPalette {}
    readonly property bool dark: system.window.hslLightness < system.windowText.hslLightness
    readonly property color red: dark ? "#ff453a" : "#ff3b30"
    readonly property color orange: dark ? "#ff9f0a" : "#ff9500"
}
