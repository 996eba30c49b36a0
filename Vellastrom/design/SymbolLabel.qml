import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// A symbol before a text, both in one tint (the palette's text colour unless told otherwise). The
// text is shown as it is, never as markup, and wraps.
RowLayout {
    id: label

    property string symbol
    property string text
    property color color: palette.windowText

    spacing: 7

    SymbolIcon {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        Layout.preferredWidth: 16
        Layout.preferredHeight: 16
        name: label.symbol
        color: label.color
    }
    Label {
        objectName: label.objectName.length > 0 ? label.objectName + ".text" : ""
        Layout.fillWidth: true
        text: label.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: label.color
        font.pointSize: Fonts.body
    }
}
