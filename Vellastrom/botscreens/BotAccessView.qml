import QtQuick
import QtQuick.Controls
import Vellastrom

// One kind of a bot's access (plugins, MCP servers or skills), pushed by the bot settings; this
// version names the kind and has nothing to list yet.
Item {
    id: page

    property ServerWorkspace server
    property var profile
    property string kind
    property string kindTitle
    readonly property string title: kindTitle

    objectName: "bot.access." + kind

    ContentUnavailable {
        anchors.centerIn: parent
        width: Math.min(parent.width - 60, 360)
        title: page.kindTitle
        description: qsTr("Managing bot access is coming in a later version of Vellastrom.")
    }
}
