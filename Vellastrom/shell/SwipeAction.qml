import QtQuick
import QtQuick.Controls
import Vellastrom

// A button that a swiped row reveals: white symbol and title on its tint.
AbstractButton {
    id: action

    property string symbol
    property color tint

    width: 76
    padding: 6
    font.pointSize: Fonts.caption

    contentItem: Column {
        spacing: 4

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 16
            height: 16
            name: action.symbol
            color: "white"
        }
        Label {
            width: parent.width
            text: action.text
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font: action.font
            color: "white"
        }
    }
    background: Rectangle {
        color: action.down ? Qt.darker(action.tint, 1.15) : action.tint
    }
}
