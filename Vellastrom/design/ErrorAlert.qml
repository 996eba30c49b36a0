import QtQuick
import QtQuick.Controls

// The shared alert for a screen's last failure: up exactly while the watched optional text
// (target[property]) holds a text, an empty one included; "OK" or closing it clears the text.
Sheet {
    id: alert

    property QtObject target
    property string property: "error"
    readonly property var error: target ? target[alert.property] : undefined
    readonly property bool present: error !== undefined && error !== null

    objectName: "errorAlert"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 80 : 420)
    modal: true
    title: qsTr("Couldn’t complete the request")
    closePolicy: Popup.CloseOnEscape

    onPresentChanged: present ? open() : close()
    Component.onCompleted: if (present) open()

    onClosed: {
        if (target && present)
            target[alert.property] = undefined
    }

    PlainLabel {
        objectName: alert.objectName + ".message"
        width: parent.width
        plainText: alert.present ? String(alert.error) : ""
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: alert.objectName + ".ok"
            text: qsTr("OK")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
