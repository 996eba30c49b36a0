import QtQuick
import QtQuick.Controls
import Vellastrom

// A plain-text field of the kanban sheets that grows with its text between a least and a most
// number of lines; past the most it scrolls, keeping the caret in view, and so does the sheet's
// scroller (`sheetScroller`) when the field reaches past what the sheet shows. Its `text` keeps
// every character the user did not change (see KanbanFieldText).
ScrollView {
    id: field

    property int lines: 1
    property int maximumLines: lines
    property alias text: fieldText.text
    property alias placeholderText: area.placeholderText
    // The Flickable of the sheet's scroll view.
    property Item sheetScroller: null
    readonly property alias area: area

    readonly property real lineHeight: fontMetrics.lineSpacing

    implicitHeight: Math.min(Math.max(area.contentHeight, lines * lineHeight), maximumLines * lineHeight)
                    + area.topPadding + area.bottomPadding
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    // Scrolls the sheet so that the caret's line, where the field shows it, is in view.
    function revealCaret() {
        const sheet = field.sheetScroller
        if (!sheet || !area.activeFocus)
            return
        const caret = area.mapToItem(field, area.cursorRectangle)
        const top = Math.max(0, Math.min(caret.y, field.height - caret.height))
        const shown = field.mapToItem(sheet.contentItem, 0, top)
        const most = Math.max(0, sheet.contentHeight - sheet.height)
        if (shown.y < sheet.contentY)
            sheet.contentY = Math.min(most, Math.max(0, shown.y))
        else if (shown.y + caret.height > sheet.contentY + sheet.height)
            sheet.contentY = Math.min(most, shown.y + caret.height - sheet.height)
    }

    onHeightChanged: revealCaret()

    KanbanFieldText {
        id: fieldText
        area: area
    }

    KanbanSelectionDrag {
        area: area
    }

    TextArea {
        id: area
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        onTextChanged: fieldText.takeEdit()
        onCursorRectangleChanged: field.revealCaret()
        onActiveFocusChanged: field.revealCaret()
    }

    Connections {
        target: field.sheetScroller
        function onContentHeightChanged() {
            field.revealCaret()
        }
    }

    FontMetrics {
        id: fontMetrics
        font: area.font
    }
}
