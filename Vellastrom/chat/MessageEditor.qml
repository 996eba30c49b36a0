import QtQuick
import QtQuick.Controls
import Vellastrom

// The composer's text field: plain multi-line text that grows from two to eight lines and then
// scrolls. Return sends (when sending is allowed; otherwise it does nothing), Shift+Return and
// Alt+Return insert a new line, and Return while an input method composes is the input method's.
// Edits flow out as edited(); the text flows back in only when it differs and no input method
// composes, and a new resetRevision replaces the text wholesale and clears the undo history.
ScrollView {
    id: editor

    property string text
    property bool focused
    property int resetRevision
    property string placeholder
    property bool canSend

    signal edited(string text)
    signal focusEdited(bool focused)
    signal sendRequested()

    property int appliedRevision: resetRevision
    property bool updating: false
    readonly property alias textArea: area

    implicitHeight: ChatRules.editorHeight(area.contentHeight, metrics.lineSpacing)
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    FontMetrics {
        id: metrics
        font: area.font
    }

    function replaceText(keepUndo) {
        updating = true
        area.text = editor.text
        if (keepUndo)
            area.cursorPosition = area.length
        updating = false
    }

    onTextChanged: {
        if (editor.text.normalize() !== area.text.normalize() && area.preeditText === "")
            replaceText(true)
    }
    onResetRevisionChanged: {
        if (resetRevision === appliedRevision)
            return
        Qt.inputMethod.reset()
        appliedRevision = resetRevision
        // Replacing the whole text starts a fresh undo history.
        replaceText(false)
    }
    onFocusedChanged: if (focused && !area.activeFocus) area.forceActiveFocus()

    TextArea {
        id: area
        objectName: "chat.composer"
        padding: 6
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        font.pointSize: Fonts.body
        color: palette.text
        background: null
        persistentSelection: true
        Accessible.name: editor.placeholder
        Component.onCompleted: text = editor.text

        onTextChanged: if (!editor.updating) editor.edited(text)
        onActiveFocusChanged: editor.focusEdited(activeFocus)

        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            if (area.preeditText !== "")
                return
            event.accepted = true
            if (event.modifiers & (Qt.ShiftModifier | Qt.AltModifier)) {
                area.remove(area.selectionStart, area.selectionEnd)
                area.insert(area.cursorPosition, "\n")
                return
            }
            // Ctrl+Return belongs to the composer's buttons.
            if (event.modifiers & Qt.ControlModifier)
                return
            if (editor.canSend)
                editor.sendRequested()
        }
    }
}
