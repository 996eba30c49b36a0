import QtQuick
import QtQuick.Window
import Vellastrom

// The workspace window of the current server, with the companion lifecycle of that server while
// the window is in use. The panes inside take the server's bot icons (server.appearances) and
// bots (server.profiles) from the server they are given.
WorkspaceView {
    id: shell

    CompanionLifecycle {
        objectName: "workspace.companionLifecycle"
        model: shell.model
        server: shell.server
        enabled: !shell.model.isPreview
        sceneActive: shell.Window.window !== null && shell.Window.window.visibility !== Window.Hidden
            && shell.Window.window.visibility !== Window.Minimized && Qt.application.state === Qt.ApplicationActive
    }
}
