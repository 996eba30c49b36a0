import QtQuick
import QtQuick.Controls
import Vellastrom

// A plain-text field of the kanban sheets that grows with its text between a least and a most
// number of lines; past the most it scrolls, keeping the caret in view. A long text is edited as
// segments (see KanbanTextSegments), shown a frame's worth at a time; the caret steps from one
// segment to the next, and Select All takes in every segment.
ScrollView {
    id: field

    property int lines: 1
    property int maximumLines: lines
    property alias text: segments.text
    property string placeholderText
    readonly property alias filling: segments.filling
    readonly property int segmentCount: repeater.count
    // The segment that has or last had the caret, else the first.
    readonly property Item area: current ?? repeater.itemAt(0)
    property Item current: null
    // Every segment is selected, as Select All leaves them.
    property bool allSelected: false
    property bool selecting: false

    readonly property real lineHeight: fontMetrics.lineSpacing
    readonly property real textPadding: area ? area.padding * 2 : 0

    implicitHeight: Math.min(Math.max(column.implicitHeight - textPadding, lines * lineHeight),
                             maximumLines * lineHeight) + textPadding
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    // Puts the caret in the segment at `index`, at `position` (-1: its end).
    function focusSegment(index, position) {
        const segment = repeater.itemAt(index)
        if (!segment)
            return
        segment.forceActiveFocus()
        segment.cursorPosition = position < 0 ? segment.length : position
    }

    function segmentAt(index) {
        return repeater.itemAt(index)
    }

    // Selects every segment and leaves the caret at the text's end, as Select All does in one text.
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
        segments.replaceText(text)
        focusSegment(repeater.count - 1, -1)
    }

    // Scrolls so that the caret of `segment` shows.
    function showCaret(segment) {
        const flickable = field.contentItem
        const caret = segment.mapToItem(column, segment.cursorRectangle)
        const top = caret.y - (segment.index === 0 ? segment.topPadding : 0)
        const bottom = caret.y + caret.height + (segment.index === repeater.count - 1 ? segment.bottomPadding : 0)
        if (top < flickable.contentY)
            flickable.contentY = Math.max(0, top)
        else if (bottom > flickable.contentY + flickable.height)
            flickable.contentY = bottom - flickable.height
    }

    KanbanTextSegments {
        id: segments
    }

    FrameAnimation {
        running: segments.filling
        onTriggered: segments.showMore()
    }

    Column {
        id: column
        width: field.availableWidth

        Repeater {
            id: repeater
            model: segments
            delegate: KanbanEditorSegment {
                width: column.width
                editorField: field
                textSegments: segments
                last: index === repeater.count - 1
            }
        }
    }

    FontMetrics {
        id: fontMetrics
        font: field.area ? field.area.font : field.font
    }
}
