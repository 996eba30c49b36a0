import QtQuick
import QtQuick.Controls
import Vellastrom

// One segment of a kanban sheet's field (see KanbanEditorField): a plain text area that hands its
// edits to the segments and passes the caret to the segment before or after it at its edges.
TextArea {
    id: area

    required property int index
    required property string segment
    required property Item editorField
    required property KanbanTextSegments textSegments
    property bool last: false

    text: segment
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    topPadding: index === 0 ? padding : 0
    bottomPadding: last ? padding : 0
    placeholderText: index === 0 && last ? editorField.placeholderText : ""
    persistentSelection: editorField.allSelected

    onTextChanged: textSegments.edit(index, text)
    onActiveFocusChanged: {
        if (activeFocus)
            editorField.current = area
    }
    onCursorRectangleChanged: {
        if (activeFocus)
            editorField.showCaret(area)
    }
    // A click or a key that leaves any segment less than whole ends the selection of all.
    onSelectedTextChanged: {
        if (editorField.allSelected && !editorField.selecting && selectedText.length < length)
            editorField.clearSelection()
    }

    Keys.onPressed: event => {
        if (editorField.allSelected)
            event.accepted = keyOverAll(event)
        else if (event.matches(StandardKey.SelectAll) && editorField.segmentCount > 1) {
            editorField.selectAll()
            event.accepted = true
        } else if (event.modifiers === Qt.ControlModifier && event.key === Qt.Key_Home) {
            editorField.focusSegment(0, 0)
        } else if (event.modifiers === Qt.ControlModifier && event.key === Qt.Key_End) {
            editorField.focusSegment(editorField.segmentCount - 1, -1)
        } else if (event.modifiers === Qt.NoModifier && selectedText.length === 0)
            event.accepted = keyAtEdge(event.key)
    }

    // A key while every segment is selected: what changes the selection changes the whole text.
    function keyOverAll(event) {
        if (event.matches(StandardKey.Copy)) {
            textSegments.copyText()
        } else if (event.matches(StandardKey.Cut)) {
            textSegments.copyText()
            editorField.replaceAll("")
        } else if (event.matches(StandardKey.Paste)) {
            editorField.replaceAll(textSegments.clipboardText())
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

    // A key at the first or last place of this segment that goes on in the segment beside it.
    function keyAtEdge(key) {
        const atStart = cursorPosition === 0 && index > 0
        const atEnd = cursorPosition === length && !last
        const firstLine = cursorRectangle.y < topPadding + cursorRectangle.height / 2
        const lastLine = cursorRectangle.y + cursorRectangle.height > height - bottomPadding - cursorRectangle.height / 2
        const before = index - 1
        const after = index + 1
        if (key === Qt.Key_Backspace && atStart) {
            const at = textSegments.removeBefore(index)
            editorField.focusSegment(before, at)
        } else if (key === Qt.Key_Delete && atEnd) {
            const at = textSegments.removeAfter(index)
            editorField.focusSegment(index, at)
        } else if (key === Qt.Key_Left && atStart) {
            editorField.focusSegment(before, -1)
        } else if (key === Qt.Key_Right && atEnd) {
            editorField.focusSegment(after, 0)
        } else if (key === Qt.Key_Up && firstLine && index > 0) {
            const above = editorField.segmentAt(before)
            editorField.focusSegment(before, above.positionAt(cursorRectangle.x, above.height - above.bottomPadding - 1))
        } else if (key === Qt.Key_Down && lastLine && !last) {
            const below = editorField.segmentAt(after)
            editorField.focusSegment(after, below.positionAt(cursorRectangle.x, below.topPadding + 1))
        } else {
            return false
        }
        return true
    }
}
