import QtQuick
import QtQuick.Controls
import Vellastrom

// A modal sheet over its window: a dialog whose edge shows against whatever lies behind it, and
// the window behind it dimmed, in a light and a dark palette alike.
Dialog {
    id: sheet

    modal: true
    // The edge lies just outside the sheet, where its header and footer do not paint over it.
    leftInset: -1
    rightInset: -1
    topInset: -1
    bottomInset: -1

    background: Rectangle {
        radius: 6
        color: sheet.palette.window
        border.width: 1
        border.color: DesignPalette.sheetEdge(sheet.palette.window, sheet.palette.windowText)

        // A soft shadow, deeper below than above.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.margins: -3
            anchors.bottomMargin: -6
            radius: 9
            color: Qt.rgba(0, 0, 0, 0.06)
        }
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.margins: -1
            anchors.bottomMargin: -3
            radius: 7
            color: Qt.rgba(0, 0, 0, 0.1)
        }
    }

    Overlay.modal: Rectangle {
        color: DesignPalette.sheetDimming(DesignPalette.dark)
    }
}
