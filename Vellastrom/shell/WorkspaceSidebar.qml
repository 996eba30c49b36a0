import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The sidebar: the four panes of the workspace, the server switcher and the settings.
Pane {
    id: sidebar

    required property VoderiApp app
    required property AppModel model
    required property ServerWorkspace server

    padding: 0
    background: Rectangle {
        color: Qt.darker(sidebar.palette.window, DesignPalette.dark ? 0.8 : 1.04)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.bottomMargin: 4
            text: "Vellastrom"
            font.pointSize: Fonts.headline + 2
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }

        SecondaryLabel {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 4
            text: qsTr("Workspace")
            font.pointSize: Fonts.caption
            font.weight: Font.DemiBold
        }

        Repeater {
            model: [
                { tab: "bots", title: qsTr("Bots"), symbol: "bird" },
                { tab: "chats", title: qsTr("Chats"), symbol: "bubble.left.and.bubble.right" },
                { tab: "jobs", title: qsTr("Jobs"), symbol: "clock" },
                { tab: "more", title: qsTr("Tasks"), symbol: "checklist" }
            ]

            SidebarRow {
                required property var modelData
                Layout.fillWidth: true
                Layout.leftMargin: 6
                Layout.rightMargin: 6
                objectName: "sidebar." + modelData.tab
                text: modelData.title
                symbol: modelData.symbol
                selected: sidebar.model.tab === modelData.tab
                onClicked: {
                    if (sidebar.model.tab !== modelData.tab)
                        sidebar.model.tab = modelData.tab
                }
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.leftMargin: 6
            spacing: 8

            PlainToolButton {
                id: switcher
                objectName: "sidebar.connectionMenu"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                plainText: sidebar.server.name
                leftPadding: 6
                rightPadding: 6
                contentItem: RowLayout {
                    spacing: 6
                    SymbolIcon { name: "server.rack"; Layout.preferredWidth: 14; Layout.preferredHeight: 14 }
                    PlainLabel {
                        Layout.fillWidth: true
                        plainText: sidebar.server.name
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                // Not over its own open menu.
                ToolTip.visible: hovered && !connections.visible
                ToolTip.delay: 600
                ToolTip.text: qsTr("Switch server connection")
                onClicked: connections.popup(switcher, 0, -connections.implicitHeight)

                Menu {
                    id: connections
                    objectName: "sidebar.connections"

                    Instantiator {
                        model: sidebar.model.connections
                        delegate: PlainMenuItem {
                            required property string connectionID
                            required property string name
                            // The current server is marked, as a choice among them.
                            readonly property bool isCurrent: connectionID === String(sidebar.model.selectedConnectionID)
                            objectName: "sidebar.connection." + connectionID
                            plainText: name
                            checkable: true
                            checked: isCurrent
                            onTriggered: {
                                checked = Qt.binding(() => isCurrent)
                                sidebar.model.selectConnection(connectionID)
                            }
                        }
                        onObjectAdded: (index, object) => connections.insertItem(index, object)
                        onObjectRemoved: (index, object) => connections.removeItem(object)
                    }
                }
            }

            ToolButton {
                objectName: "sidebar.settings"
                icon.source: DesignPalette.symbolSource("gearshape", palette.buttonText)
                icon.color: palette.buttonText
                display: AbstractButton.IconOnly
                text: qsTr("Settings")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Settings (Ctrl+,)")
                onClicked: sidebar.app.openSettings()
            }
        }
    }
}
