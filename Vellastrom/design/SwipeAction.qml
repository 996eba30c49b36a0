import QtQuick
import QtQuick.Controls
import Vellastrom

// An action that a swiped row reveals: white symbol and title on its tint. The row takes the
// pointer for its swipe, so the action answers the row's attached clicked signal.
Rectangle {
    id: action

    property string text
    property string symbol
    property color tint

    signal clicked

    width: 76
    color: SwipeDelegate.pressed ? Qt.darker(tint, 1.15) : tint
    SwipeDelegate.onClicked: action.clicked()

    Column {
        anchors.centerIn: parent
        width: parent.width - 12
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
            font.pointSize: Fonts.caption
            color: "white"
        }
    }
}
