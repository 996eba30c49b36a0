import QtQuick
import QtQuick.Controls
import Vellastrom

// Asks before an action: a fixed title, a message that may quote a server's or a user's text
// (shown as it is), "Cancel" and the confirming button. Only the confirming button emits
// confirmed(); closing the alert any other way changes nothing.
Sheet {
    id: alert

    property string message
    property string confirmText
    property bool destructive: false
    // The confirming button's objectName.
    property string confirmName

    signal confirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 60 : 420)
    modal: true
    closePolicy: Popup.CloseOnEscape

    Label {
        objectName: alert.objectName.length > 0 ? alert.objectName + ".message" : ""
        width: parent.width
        text: alert.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: alert.objectName.length > 0 ? alert.objectName + ".cancel" : ""
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: alert.confirmName
            text: alert.confirmText
            palette.buttonText: alert.destructive ? Tints.red : alert.palette.buttonText
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    onAccepted: confirmed()
}
