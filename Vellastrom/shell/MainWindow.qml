import QtQuick
import QtQuick.Controls
import Vellastrom

// The main window: the root view of the application model, with the application's menus.
AppWindow {
    id: window

    required property VoderiApp app
    required property AppUpdater updater
    required property AppModel model

    objectName: "mainWindow"
    title: "Vellastrom"
    width: 1080
    height: 780
    minimumWidth: 840
    minimumHeight: 560
    visible: true

    menuBar: MainMenuBar {
        id: menus
        app: window.app
        updater: window.updater
        model: window.model
    }

    RootView {
        anchors.fill: parent
        app: window.app
        model: window.model
        sidebarVisible: menus.sidebarVisible
    }
}
