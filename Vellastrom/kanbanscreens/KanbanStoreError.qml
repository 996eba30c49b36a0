import QtQuick
import Vellastrom

// The kanban store's error as a sheet shows it: verbatim, secondary and selectable; hidden while
// there is none.
TextEdit {
    id: errorText

    property KanbanWorkspace store

    visible: store !== null && store.error !== null
    text: visible ? store.error : ""
    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
    selectionColor: palette.highlight
    selectedTextColor: palette.highlightedText
    font.pointSize: Fonts.body
}
