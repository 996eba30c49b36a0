import QtQuick
import QtQuick.Window
import Vellastrom

// A window around one reply text view.
Window {
    id: harness

    property string content
    property real textWidth: 300
    property alias reply: reply

    width: 800
    height: 600
    visible: true

    ReplyText {
        id: reply

        width: harness.textWidth
        content: harness.content
    }
}
