import QtQuick
import QtQuick.Controls
import Vellastrom

// A dialog's title that holds a server's or a user's text (plainText), in place of the style's
// title, which reads markup: "header: PlainDialogHeader { plainText: … }" and no title.
PlainLabel {
    elide: Text.ElideRight
    maximumLineCount: 1
    font.bold: true
    padding: 6
    background: Rectangle {
        x: 1
        y: 1
        width: parent.width - 2
        height: parent.height - 1
        color: palette.window
        radius: 2
    }
}
