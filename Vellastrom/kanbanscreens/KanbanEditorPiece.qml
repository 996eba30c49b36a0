import QtQuick
import QtQuick.Controls
import Vellastrom

// One piece of a kanban sheet's field (see KanbanEditorField): a plain text area that hands its
// edits to the pieces and passes the caret to the piece before or after it at its edges.
TextArea {
    id: area

    required property int index
    required property string piece
    required property Item editorField
    required property KanbanTextPieces textPieces
    property bool last: false

    text: piece
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    topPadding: index === 0 ? padding : 0
    bottomPadding: last ? padding : 0
    placeholderText: index === 0 && last ? editorField.placeholderText : ""
    persistentSelection: editorField.allSelected

    onTextChanged: textPieces.edit(index, text)
    onActiveFocusChanged: {
        if (activeFocus)
            editorField.current = area
    }
    onCursorRectangleChanged: {
        if (activeFocus)
            editorField.showCaret(area)
    }
    // A click or a key that leaves any piece less than whole ends the selection of all.
    onSelectedTextChanged: {
        if (editorField.allSelected && !editorField.selecting && selectedText.length < length)
            editorField.clearSelection()
    }

    Keys.onPressed: event => {
        if (editorField.allSelected)
            event.accepted = keyOverAll(event)
        else if (event.matches(StandardKey.SelectAll) && editorField.pieceCount > 1) {
            editorField.selectAll()
            event.accepted = true
        } else if (event.modifiers === Qt.ControlModifier && event.key === Qt.Key_Home) {
            editorField.focusPiece(0, 0)
        } else if (event.modifiers === Qt.ControlModifier && event.key === Qt.Key_End) {
            editorField.focusPiece(editorField.pieceCount - 1, -1)
        } else if (event.modifiers === Qt.NoModifier && selectedText.length === 0)
            event.accepted = keyAtEdge(event.key)
    }

    // A key while every piece is selected: what changes the selection changes the whole text.
    function keyOverAll(event) {
        if (event.matches(StandardKey.Copy)) {
            textPieces.copyText()
        } else if (event.matches(StandardKey.Cut)) {
            textPieces.copyText()
            editorField.replaceAll("")
        } else if (event.matches(StandardKey.Paste)) {
            editorField.replaceAll(textPieces.clipboardText())
        } else if (event.key === Qt.Key_Backspace || event.key === Qt.Key_Delete) {
            editorField.replaceAll("")
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            editorField.replaceAll("\n")
        } else if (event.text.length > 0 && event.text >= " "
                   && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) {
            editorField.replaceAll(event.text)
        } else if (event.matches(StandardKey.SelectAll)) {
            return true
        } else {
            editorField.clearSelection()
            return false
        }
        return true
    }

    // A key at the first or last place of this piece that goes on in the piece beside it.
    function keyAtEdge(key) {
        const atStart = cursorPosition === 0 && index > 0
        const atEnd = cursorPosition === length && !last
        const firstLine = cursorRectangle.y < topPadding + cursorRectangle.height / 2
        const lastLine = cursorRectangle.y + cursorRectangle.height > height - bottomPadding - cursorRectangle.height / 2
        const before = index - 1
        const after = index + 1
        if (key === Qt.Key_Backspace && atStart) {
            const at = textPieces.removeBefore(index)
            editorField.focusPiece(before, at)
        } else if (key === Qt.Key_Delete && atEnd) {
            const at = textPieces.removeAfter(index)
            editorField.focusPiece(index, at)
        } else if (key === Qt.Key_Left && atStart) {
            editorField.focusPiece(before, -1)
        } else if (key === Qt.Key_Right && atEnd) {
            editorField.focusPiece(after, 0)
        } else if (key === Qt.Key_Up && firstLine && index > 0) {
            const above = editorField.pieceAt(before)
            editorField.focusPiece(before, above.positionAt(cursorRectangle.x, above.height - above.bottomPadding - 1))
        } else if (key === Qt.Key_Down && lastLine && !last) {
            const below = editorField.pieceAt(after)
            editorField.focusPiece(after, below.positionAt(cursorRectangle.x, below.topPadding + 1))
        } else {
            return false
        }
        return true
    }
}
