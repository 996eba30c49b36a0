import QtQuick
import QtQuick.Controls
import Vellastrom

// The settings window. The desktop shows the application's name after the title.
AppWindow {
    id: window

    required property VoderiApp app
    required property AppUpdater updater
    required property AppModel model

    objectName: "settingsWindow"
    title: qsTr("Settings")
    width: 620
    height: 500
    minimumWidth: 620
    minimumHeight: 500
    maximumWidth: 620
    maximumHeight: 500

    SettingsView {
        anchors.fill: parent
        model: window.model
        updater: window.updater
    }
}
