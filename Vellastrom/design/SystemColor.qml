pragma Singleton
import QtQuick
import Vellastrom

// SystemColor.named(name): a bot's colour name as a system colour of the current palette. Reading the
// palette here makes every binding that calls it follow a change between light and dark.
QtObject {
    function named(name: string): color {
        return DesignPalette.namedColor(name, DesignPalette.dark)
    }
}
