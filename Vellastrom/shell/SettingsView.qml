import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The settings: one tab per pane, the selected one kept in the application model.
Item {
    id: view

    required property AppModel model
    required property AppUpdater updater

    readonly property var panes: ["servers", "agents", "general", "companion"]

    VoderiCanvas {}

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "settings.tabs"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            currentIndex: Math.max(0, view.panes.indexOf(view.model.settingsPane))
            onCurrentIndexChanged: {
                if (view.model.settingsPane !== view.panes[currentIndex])
                    view.model.settingsPane = view.panes[currentIndex]
            }

            SettingsTabButton { objectName: "settings.tab.servers"; text: qsTr("Servers"); symbol: "server.rack" }
            SettingsTabButton { objectName: "settings.tab.agents"; text: qsTr("Agents"); symbol: "person.crop.circle" }
            SettingsTabButton { objectName: "settings.tab.general"; text: qsTr("General"); symbol: "gearshape" }
            SettingsTabButton { objectName: "settings.tab.companion"; text: "Vellastrom"; symbol: "puzzlepiece.extension" }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            ConnectionSettingsPane { model: view.model }
            AgentSettingsPane { model: view.model }
            GeneralSettingsPane { model: view.model; updater: view.updater }

            // The companion plugin of the current server; none in preview mode.
            Item {
                readonly property bool hasServer: !!view.model.currentServer && !view.model.isPreview

                ContentUnavailable {
                    objectName: "companion.noServer"
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 60, 360)
                    visible: !parent.hasServer
                    title: qsTr("Connect a server")
                    symbol: "server.rack"
                }
                Loader {
                    anchors.fill: parent
                    active: parent.hasServer
                    sourceComponent: CompanionSettingsView {
                        server: view.model.currentServer
                    }
                }
            }
        }
    }
}
