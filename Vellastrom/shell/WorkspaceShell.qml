import QtQuick
import Vellastrom

// The workspace window of the current server. The panes inside take the server's bot icons
// (server.appearances) and bots (server.profiles) from the server they are given.
MacWorkspaceView {
    id: shell
}
