import QtQuick
import QtQuick.Controls

// Asks before a server connection is removed. It is open while `target` holds a connection
// (any object with a connectionID); however it closes, `target` becomes null, and only the
// destructive button calls remove().
Dialog {
    id: dialog

    property var target: null

    signal remove(string connectionID)

    title: "Remove this server connection?"
    modal: true
    onTargetChanged: target !== null ? open() : close()
    onClosed: target = null

    footer: DialogButtonBox {
        Button {
            objectName: "connection.remove"
            text: "Remove connection"
            DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            onClicked: {
                const connectionID = dialog.target.connectionID;
                dialog.target = null;
                dialog.remove(connectionID);
            }
        }
    }
}
