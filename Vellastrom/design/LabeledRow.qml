import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// A row of a settings form: its label at the leading edge and its value, verbatim and
// selectable, at the trailing edge.
RowLayout {
    id: row

    property string label
    property string value

    spacing: 12

    Label {
        Layout.alignment: Qt.AlignTop
        text: row.label
        textFormat: Text.PlainText
    }
    TextEdit {
        objectName: row.objectName.length > 0 ? row.objectName + ".value" : ""
        Layout.fillWidth: true
        text: row.value
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        horizontalAlignment: TextEdit.AlignRight
        color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.7)
        selectionColor: palette.highlight
        selectedTextColor: palette.highlightedText
        font.pointSize: Fonts.body
    }
}
