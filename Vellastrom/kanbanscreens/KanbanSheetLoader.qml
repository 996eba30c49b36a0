import QtQuick
import Vellastrom

// Shows a sheet while its request is set: the sheet gets the request once, when it is made, and
// a request of another identity closes it and shows it anew. dismissed() tells that the sheet
// closed itself; the owner then clears the request.
Loader {
    id: loader

    property var request: null
    property Component sheet
    readonly property string identity: request ? request.identity : ""

    signal dismissed()

    active: false
    sourceComponent: sheet
    onIdentityChanged: {
        // Closed first: a popup destroyed while open can stay on the overlay.
        if (item)
            item.close()
        active = false
        active = identity.length > 0
    }
    onLoaded: {
        item.request = loader.request
        item.open()
    }

    // The sheet that told it closed, until the owner has been told.
    property var closedSheet: null

    function dismissClosedSheet() {
        // A sheet closed because its request went or changed dismisses nothing.
        if (item !== null && item === closedSheet)
            dismissed()
        closedSheet = null
    }

    Connections {
        target: loader.item
        // Not while the sheet is still telling that it closed: clearing the request destroys it.
        function onClosed() {
            loader.closedSheet = loader.item
            Qt.callLater(loader.dismissClosedSheet)
        }
    }
}
