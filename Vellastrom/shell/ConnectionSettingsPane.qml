import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The Servers settings pane: the saved connections, one of them shown with its address, whether
// it is the current server, and the ways to make it current, add, edit or remove a connection and
// open its dashboard.
Pane {
    id: pane

    required property AppModel model

    // The connection the editor sheet edits; empty to add one.
    property string editorConnectionID

    readonly property var shown: settings.displayedConnection

    function openEditor(connectionID) {
        editorConnectionID = connectionID
        editor.open()
    }

    padding: 0
    background: VoderiCanvas {}

    ConnectionSettings {
        id: settings
        objectName: "settings.servers.settings"
        model: pane.model
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: 24
            width: scroll.availableWidth - 48
            spacing: 0

            Item { Layout.preferredHeight: 20 }

            SettingsSection {
                Layout.fillWidth: true
                header: qsTr("Server connections")
                footer: qsTr("Credentials are stored in this computer’s keyring. Removing a connection leaves its conversations on the server.")

                RowLayout {
                    Layout.fillWidth: true
                    visible: pane.model.connections.count > 0
                    spacing: 12

                    Label {
                        text: qsTr("Saved server")
                    }
                    PlainComboBox {
                        objectName: "settings.servers.picker"
                        Layout.fillWidth: true
                        model: pane.model.connections
                        textRole: "name"
                        valueRole: "connectionID"
                        // Counted so that the choice is found again once the list is filled.
                        currentIndex: count > 0 && pane.shown ? indexOfValue(pane.shown.connectionID) : -1
                        onActivated: settings.selection = currentValue
                    }
                }

                LabeledRow {
                    objectName: "settings.servers.address"
                    Layout.fillWidth: true
                    visible: pane.shown !== null
                    label: qsTr("Address")
                    value: pane.shown ? pane.shown.serverURL : ""
                }
                LabeledRow {
                    objectName: "settings.servers.status"
                    Layout.fillWidth: true
                    visible: pane.shown !== null && pane.shown.isCurrent
                    label: qsTr("Status")
                    value: qsTr("Current server")
                }
                Button {
                    objectName: "settings.servers.use"
                    visible: pane.shown !== null && !pane.shown.isCurrent
                    text: qsTr("Use this server")
                    onClicked: settings.useDisplayedConnection()
                }

                SecondaryLabel {
                    objectName: "settings.servers.emptyText"
                    Layout.fillWidth: true
                    visible: pane.shown === null
                    text: qsTr("Add a Voderi dashboard to get started.")
                    wrapMode: Text.Wrap
                }

                RowLayout {
                    spacing: 8

                    Button {
                        objectName: "settings.servers.add"
                        text: qsTr("Add server…")
                        onClicked: pane.openEditor("")
                    }
                    Button {
                        objectName: "settings.servers.edit"
                        visible: pane.shown !== null && !pane.model.isPreview
                        text: qsTr("Edit…")
                        onClicked: pane.openEditor(pane.shown.connectionID)
                    }
                    Button {
                        objectName: "settings.servers.remove"
                        visible: pane.shown !== null && !pane.model.isPreview
                        text: qsTr("Remove…")
                        palette.buttonText: Tints.red
                        onClicked: removal.target = pane.shown
                    }
                }

                Label {
                    objectName: "settings.servers.dashboard"
                    visible: pane.shown !== null && pane.shown.dashboardURL.length > 0
                    text: "<a href=\"dashboard\">" + qsTr("Open Voderi dashboard") + "</a>"
                    textFormat: Text.StyledText
                    linkColor: palette.link
                    onLinkActivated: Qt.openUrlExternally(pane.shown.dashboardURL)

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }

            Item { Layout.preferredHeight: 20 }
        }
    }

    Sheet {
        id: editor
        objectName: "settings.servers.editor"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(540, parent ? parent.width - 20 : 540)
        height: Math.min(460, parent ? parent.height - 20 : 460)
        modal: true
        padding: 0
        closePolicy: editorView.item && editorView.item.isSigningIn ? Popup.NoAutoClose : Popup.CloseOnEscape

        // A new editor every time the sheet opens.
        Loader {
            id: editorView
            anchors.fill: parent
            active: editor.visible
            sourceComponent: ConnectionEditorView {
                appModel: pane.model
                connectionID: pane.editorConnectionID
                onCloseRequested: editor.close()
            }
        }
    }

    RemoveConnectionConfirmation {
        id: removal
        objectName: "settings.servers.removeConfirmation"
        onRemove: (connectionID) => settings.remove(connectionID)
    }
}
