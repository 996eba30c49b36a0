import QtQuick
import QtQuick.Controls
import Vellastrom

// A text attachment in a monospaced font, read-only and selectable, laid out a piece at a time as
// the pieces come into sight, so that megabytes of text open at once.
ListView {
    id: view

    required property TextPieceList pieces

    objectName: "attachment.preview.text"
    clip: true
    topMargin: 16
    bottomMargin: 16
    leftMargin: 16
    rightMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
    model: pieces

    delegate: TextEdit {
        required property string piece

        width: view.width - view.leftMargin - view.rightMargin
        text: piece
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.family: "monospace"
        font.pointSize: Fonts.body
        color: palette.windowText
        selectionColor: palette.highlight
        selectedTextColor: palette.highlightedText
    }
}
