import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// A failure text in the caption style, at most two lines, with a "Retry" button.
RowLayout {
    id: row

    property string text
    property alias retryObjectName: retry.objectName

    signal retried()

    spacing: 8

    SecondaryLabel {
        Layout.fillWidth: true
        plainText: row.text
        font.pointSize: Fonts.caption
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    Button {
        id: retry
        text: qsTr("Retry")
        onClicked: row.retried()
    }
}
