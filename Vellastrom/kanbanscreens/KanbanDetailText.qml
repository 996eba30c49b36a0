import QtQuick
import Vellastrom

// A server's or a user's text in the task detail: plain, wrapped and selectable.
TextEdit {
    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: palette.windowText
    selectionColor: palette.highlight
    selectedTextColor: palette.highlightedText
    font.pointSize: Fonts.body
}
