import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// One kind of a bot's access (plugins, MCP servers or skills), pushed by the bot settings and by
// the new bot's success step: the items the server lists for the bot, a search, a switch per item
// that changes only once the server confirmed it, and when a change takes effect. Items a plugin
// manages show which plugin and cannot be switched.
Item {
    id: page

    property ServerWorkspace server
    property var profile
    property string kind
    property string kindTitle
    readonly property string title: kindTitle
    readonly property string lowerTitle: kindTitle.toLowerCase()
    readonly property string botName: profile ? profile.name : ""

    objectName: "bot.access." + kind

    BotAccessList {
        id: list
        objectName: "bot.access.list"
        server: page.server
        profileID: page.profile ? page.profile.profileID : ""
        kind: page.kind
        search: search.text
    }
    Component.onCompleted: list.startLoading()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        TextField {
            id: search
            objectName: "bot.access.search"
            Layout.fillWidth: true
            placeholderText: qsTr("Search %1").arg(page.lowerTitle)
        }

        ListView {
            id: rows
            objectName: "bot.access.rows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            model: list
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            header: SecondaryLabel {
                objectName: "bot.access.botName"
                width: rows.width
                bottomPadding: 6
                plainText: page.botName
                elide: Text.ElideRight
                font.pointSize: Fonts.caption
                font.weight: Font.DemiBold
            }

            delegate: RowLayout {
                id: row
                required property string itemID
                required property string name
                required property string detail
                required property bool isEnabled
                required property string managedByPlugin

                width: rows.width
                spacing: 10

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    PlainLabel {
                        Layout.fillWidth: true
                        plainText: row.name
                        wrapMode: Text.Wrap
                    }
                    SecondaryLabel {
                        Layout.fillWidth: true
                        visible: row.detail.length > 0
                        plainText: row.detail
                        wrapMode: Text.Wrap
                        font.pointSize: Fonts.caption
                    }
                    SecondaryLabel {
                        Layout.fillWidth: true
                        visible: row.managedByPlugin.length > 0
                        text: qsTr("Managed by plugin: %1").arg(Bidi.isolate(row.managedByPlugin))
                        wrapMode: Text.Wrap
                        font.pointSize: Fonts.caption
                    }
                }
                Switch {
                    objectName: "bot.access." + page.kind + "." + row.itemID
                    Accessible.name: row.name
                    checked: row.isEnabled
                    enabled: !list.saving && !list.loading && row.managedByPlugin.length === 0
                    // The switch shows the server's state: it moves once the server confirmed.
                    onToggled: {
                        const wanted = checked
                        checked = Qt.binding(() => row.isEnabled)
                        list.startToggling(row.itemID, wanted)
                    }
                }
            }

            footer: ColumnLayout {
                width: rows.width
                spacing: 8
                Item { Layout.preferredHeight: 6 }
                SecondaryLabel {
                    objectName: "bot.access.guidance"
                    Layout.fillWidth: true
                    plainText: page.kind === "plugins"
                        ? qsTr("Plugin changes apply when the gateway reloads. Restart the gateway after changing plugin access.")
                        : qsTr("Changes are saved for this bot. Start a new chat to use the updated access; MCP changes may also require a gateway restart.")
                    wrapMode: Text.Wrap
                }
                SecondaryLabel {
                    objectName: "bot.access.error"
                    Layout.fillWidth: true
                    visible: list.error !== null && list.error !== undefined
                    plainText: visible ? String(list.error) : ""
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "bot.access.retry"
                    visible: list.error !== null && list.error !== undefined
                    enabled: !list.saving && !list.loading
                    text: qsTr("Retry loading")
                    onClicked: list.startLoading()
                }
                SymbolLabel {
                    objectName: "bot.access.saved"
                    Layout.fillWidth: true
                    visible: list.saved && (list.error === null || list.error === undefined)
                    symbol: "checkmark.circle"
                    text: qsTr("Saved for %1").arg(Bidi.isolate(page.botName))
                    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
                }
            }
        }
    }

    Row {
        objectName: "bot.access.loading"
        anchors.centerIn: parent
        spacing: 8
        visible: list.loading
        ProgressSpinner { anchors.verticalCenter: parent.verticalCenter }
        SecondaryLabel { plainText: qsTr("Loading %1…").arg(page.lowerTitle) }
    }
    ContentUnavailable {
        objectName: "bot.access.empty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 60, 360)
        visible: !list.loading && list.itemCount === 0 && (list.error === null || list.error === undefined)
        title: qsTr("No %1").arg(page.lowerTitle)
        symbol: page.kind === "plugins" ? "puzzlepiece.extension"
            : page.kind === "mcp" ? "externaldrive.connected.to.line.below" : "sparkles"
        description: qsTr("Items installed for this bot on Voderi appear here.")
    }
}
