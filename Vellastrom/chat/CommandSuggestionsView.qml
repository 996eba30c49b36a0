import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// Below a typed slash command: the catalogue's loading and failure, the matching commands to
// pick (clicked, not keyed), and the catalogue's warning.
ColumnLayout {
    id: view

    property var catalog
    // The conversation's suggestions for the draft (name, description), "/reload-mcp" first.
    property var suggestions: []
    property bool isLoading
    property var error

    signal selected(string name)
    signal retried()

    readonly property bool hasCatalog: catalog !== undefined && catalog !== null

    objectName: "chat.commandSuggestions"
    spacing: 6

    RowLayout {
        visible: view.isLoading
        spacing: 6
        ProgressSpinner {
            running: parent.visible
            implicitWidth: 16
            implicitHeight: 16
        }
        Label {
            text: qsTr("Loading commands…")
            font.pointSize: Fonts.caption
        }
    }

    RetryRow {
        visible: view.error !== undefined && view.error !== null
        Layout.fillWidth: true
        text: visible ? String(view.error) : ""
        retryObjectName: "chat.commands.retry"
        onRetried: view.retried()
    }

    Rectangle {
        visible: view.hasCatalog && view.suggestions.length > 0
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(160, list.contentHeight + 8)
        radius: 12
        color: palette.base
        border.width: 1
        border.color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.1)
        clip: true

        ListView {
            id: list
            objectName: "chat.commandSuggestions.list"
            anchors.fill: parent
            anchors.margins: 4
            model: view.hasCatalog ? view.suggestions : []
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "chat.command." + modelData.name.substring(1)
                width: ListView.view.width
                topPadding: 8
                bottomPadding: 8
                leftPadding: 10
                rightPadding: 10
                onClicked: view.selected(modelData.name)
                background: Rectangle {
                    radius: 8
                    color: row.hovered ? Qt.rgba(palette.highlight.r, palette.highlight.g, palette.highlight.b, 0.12)
                        : "transparent"
                }

                contentItem: ColumnLayout {
                    spacing: 2
                    PlainLabel {
                        Layout.fillWidth: true
                        plainText: row.modelData.name
                        font.family: "monospace"
                        font.weight: Font.Medium
                    }
                    SecondaryLabel {
                        Layout.fillWidth: true
                        plainText: row.modelData.description
                        font.pointSize: Fonts.caption
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    SecondaryLabel {
        visible: view.hasCatalog && view.catalog.warning !== undefined
        Layout.fillWidth: true
        plainText: visible ? view.catalog.warning : ""
        font.pointSize: Fonts.caption
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
