import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The Servers pane until its full form arrives: add a server through the connection editor.
Item {
    id: pane

    required property AppModel model

    VoderiCanvas {}

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 60, 420)
        spacing: 14

        Label {
            Layout.fillWidth: true
            text: qsTr("Server connections")
            font.pointSize: Fonts.headline
            font.weight: Font.DemiBold
        }
        SecondaryLabel {
            Layout.fillWidth: true
            text: qsTr("Add a Voderi dashboard to get started.")
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "settings.servers.add"
            text: qsTr("Add server…")
            onClicked: editorSheet.open()
        }
    }

    Popup {
        id: editorSheet

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: parent ? Math.min(540, parent.width - 20) : 540
        height: parent ? Math.min(460, parent.height - 20) : 460
        modal: true
        padding: 0
        // While signing in the sheet stays up.
        closePolicy: editorLoader.item && editorLoader.item.isSigningIn ? Popup.NoAutoClose : Popup.CloseOnEscape

        Loader {
            id: editorLoader
            anchors.fill: parent
            // A new editor for every request.
            active: editorSheet.visible
            sourceComponent: ConnectionEditorView {
                appModel: pane.model
                onCloseRequested: editorSheet.close()
            }
        }
    }
}
