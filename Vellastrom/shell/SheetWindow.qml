import QtQuick
import QtQuick.Controls
import Vellastrom

// A sheet in a window of its own, modal to the window it belongs to (its transient parent):
// framed, as a desktop without a window manager draws no edge around it, and with the window
// below dimmed while it shows.
AppWindow {
    id: sheetWindow

    modality: Qt.WindowModal

    // Over all the window shows, its header too; it takes no input.
    Rectangle {
        objectName: "sheetWindow.edge"
        parent: sheetWindow.contentItem.parent
        anchors.fill: parent
        z: 1000000
        color: "transparent"
        border.width: 1
        border.color: DesignPalette.sheetEdge(sheetWindow.palette.window, sheetWindow.palette.windowText)
    }

    Rectangle {
        objectName: "sheetWindow.dimming"
        readonly property Item below: sheetWindow.transientParent ? sheetWindow.transientParent.contentItem : null
        parent: below ? (below.parent ? below.parent : below) : null
        anchors.fill: parent
        z: 1000000
        visible: sheetWindow.visible
        color: DesignPalette.sheetDimming(DesignPalette.dark)
    }
}
