import QtQuick
import Vellastrom

// A failure's text, verbatim, in red, selectable.
TextEdit {
    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: Tints.red
    selectionColor: palette.highlight
    selectedTextColor: palette.highlightedText
    font.pointSize: Fonts.body
}
