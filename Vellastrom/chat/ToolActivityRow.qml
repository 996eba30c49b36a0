import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// One tool call of a turn: its name with a status symbol and word, its input preview and its
// result.
Item {
    id: row

    // {id, name, preview, result, finished, failed}
    required property var tool
    property bool isTurnRunning: false

    readonly property var status: ChatRules.toolStatus(tool.failed, tool.finished, isTurnRunning)
    readonly property color headerColor: tool.failed ? "#ff9500"
        : Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
    readonly property bool hasResult: tool.result !== undefined && tool.result !== ""

    objectName: "chat.tool." + tool.id
    implicitHeight: column.implicitHeight + 24
    Accessible.role: Accessible.Grouping
    Accessible.name: tool.name + ", " + status.word

    CardBackground {
        anchors.fill: parent
        tintOpacity: 0.035
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SymbolIcon {
                name: row.status.symbol
                color: row.headerColor
                implicitWidth: 13
                implicitHeight: 13
            }
            PlainLabel {
                Layout.fillWidth: true
                plainText: row.tool.name
                elide: Text.ElideRight
                color: row.headerColor
                font.pointSize: Fonts.caption
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "chat.tool.status." + row.tool.id
                Layout.leftMargin: 8
                text: row.status.word
                color: row.headerColor
                font.pointSize: Fonts.caption
            }
        }
        TextEdit {
            visible: row.tool.preview !== "" && row.tool.preview !== row.tool.result
            Layout.fillWidth: true
            text: row.tool.preview
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pointSize: Fonts.caption
            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
        }
        TextEdit {
            visible: row.hasResult
            Layout.fillWidth: true
            text: row.hasResult ? row.tool.result : ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: "monospace"
            font.pointSize: Fonts.caption
            color: palette.windowText
        }
    }
}
