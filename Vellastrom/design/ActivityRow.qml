import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// Work under way: an indeterminate progress indicator and what it is doing, shown as it is.
RowLayout {
    id: row

    property string text

    spacing: 8

    BusyIndicator {
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
        padding: 0
        running: row.visible
    }
    Label {
        objectName: row.objectName.length > 0 ? row.objectName + ".text" : ""
        Layout.fillWidth: true
        text: row.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: Fonts.body
    }
}
