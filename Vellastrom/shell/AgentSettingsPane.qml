import QtQuick
import QtQuick.Controls
import Vellastrom

// The Agents settings pane: the current server's bots, or a note that a server is needed.
Pane {
    id: pane

    required property AppModel model

    padding: 0
    background: VoderiCanvas {}

    ContentUnavailable {
        objectName: "settings.agents.noServer"
        anchors.centerIn: parent
        width: Math.min(parent.width - 60, 360)
        visible: !pane.model.currentServer
        title: qsTr("Connect a server")
        symbol: "person.crop.circle"
        description: qsTr("Agent profiles are loaded from your Voderi server.")
    }

    // The form of the current server (a new one when the server changes).
    Repeater {
        model: pane.model.currentServer ? [pane.model.currentServer] : []

        AgentSettingsForm {
            required property ServerWorkspace modelData
            width: pane.availableWidth
            height: pane.availableHeight
            model: pane.model
            server: modelData
        }
    }
}
