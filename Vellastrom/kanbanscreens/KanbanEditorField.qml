import QtQuick
import QtQuick.Controls
import Vellastrom

// A plain-text field of the kanban sheets that grows with its text between a least and a most
// number of lines; past the most it scrolls, keeping the caret in view. A long text is edited as
// pieces (see KanbanTextPieces), shown a frame's worth at a time; the caret steps from one piece
// to the next, and Select All takes in every piece.
ScrollView {
    id: field

    property int lines: 1
    property int maximumLines: lines
    property alias text: pieces.text
    property string placeholderText
    readonly property alias filling: pieces.filling
    readonly property int pieceCount: repeater.count
    // The piece that has or last had the caret, else the first.
    readonly property Item area: current ?? repeater.itemAt(0)
    property Item current: null
    // Every piece is selected, as Select All leaves them.
    property bool allSelected: false
    property bool selecting: false

    readonly property real lineHeight: fontMetrics.lineSpacing
    readonly property real textPadding: area ? area.padding * 2 : 0

    implicitHeight: Math.min(Math.max(column.implicitHeight - textPadding, lines * lineHeight),
                             maximumLines * lineHeight) + textPadding
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    // Puts the caret in the piece at `index`, at `position` (-1: its end).
    function focusPiece(index, position) {
        const piece = repeater.itemAt(index)
        if (!piece)
            return
        piece.forceActiveFocus()
        piece.cursorPosition = position < 0 ? piece.length : position
    }

    function pieceAt(index) {
        return repeater.itemAt(index)
    }

    // Selects every piece and leaves the caret at the text's end, as Select All does in one text.
    function selectAll() {
        selecting = true
        allSelected = true
        for (let index = 0; index < repeater.count; ++index)
            repeater.itemAt(index).selectAll()
        const last = repeater.itemAt(repeater.count - 1)
        last.forceActiveFocus()
        selecting = false
        showCaret(last)
    }

    function clearSelection() {
        allSelected = false
        for (let index = 0; index < repeater.count; ++index)
            repeater.itemAt(index).deselect()
    }

    function replaceAll(text) {
        allSelected = false
        pieces.replaceText(text)
        focusPiece(repeater.count - 1, -1)
    }

    // Scrolls so that the caret of `piece` shows.
    function showCaret(piece) {
        const flickable = field.contentItem
        const caret = piece.mapToItem(column, piece.cursorRectangle)
        const top = caret.y - (piece.index === 0 ? piece.topPadding : 0)
        const bottom = caret.y + caret.height + (piece.index === repeater.count - 1 ? piece.bottomPadding : 0)
        if (top < flickable.contentY)
            flickable.contentY = Math.max(0, top)
        else if (bottom > flickable.contentY + flickable.height)
            flickable.contentY = bottom - flickable.height
    }

    KanbanTextPieces {
        id: pieces
    }

    FrameAnimation {
        running: pieces.filling
        onTriggered: pieces.showMore()
    }

    Column {
        id: column
        width: field.availableWidth

        Repeater {
            id: repeater
            model: pieces
            delegate: KanbanEditorPiece {
                width: column.width
                editorField: field
                textPieces: pieces
                last: index === repeater.count - 1
            }
        }
    }

    FontMetrics {
        id: fontMetrics
        font: field.area ? field.area.font : field.font
    }
}
