import QtQuick
import QtQuick.Controls
import Vellastrom

// Asks before a server connection is removed, naming it, centred on its window. It is open while
// `target` holds a connection (any object with a connectionID, a name and a serverURL); however it
// closes (Cancel, Escape), `target` becomes null, and only the destructive button calls remove().
ConfirmationAlert {
    id: dialog

    property var target: null

    signal remove(string connectionID)

    title: qsTr("Remove this server connection?")
    message: target ? qsTr("“%1” at %2").arg(target.name).arg(target.serverURL) : ""
    confirmText: qsTr("Remove connection")
    confirmName: "connection.remove"
    destructive: true
    onTargetChanged: target !== null ? open() : close()
    onClosed: target = null
    onConfirmed: {
        const connectionID = dialog.target.connectionID;
        dialog.target = null;
        dialog.remove(connectionID);
    }
}
