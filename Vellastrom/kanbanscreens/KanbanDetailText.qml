import QtQuick
import Vellastrom

// A server's or a user's text in the task detail: plain, wrapped and selectable. A long text is
// laid out in chunks, a frame's worth at a time, so that no length holds the window back.
Item {
    id: detailText

    property string text
    property color color: palette.windowText
    property font font: Qt.font({ pointSize: Fonts.body })

    readonly property var chunks: KanbanTextChunks.split(text)
    // Some chunks wait for a frame of their own.
    property bool filling: false

    implicitHeight: column.implicitHeight

    function showMore() {
        const next = KanbanTextChunks.shownAfterFrame(chunks, shown.count)
        for (let index = shown.count; index < next; ++index)
            shown.append({ chunk: chunks[index] })
        filling = shown.count < chunks.length
    }

    onChunksChanged: {
        shown.clear()
        showMore()
    }

    ListModel {
        id: shown
    }

    FrameAnimation {
        running: detailText.filling
        onTriggered: detailText.showMore()
    }

    Column {
        id: column
        width: parent.width

        Repeater {
            model: shown
            delegate: TextEdit {
                required property string chunk

                width: column.width
                text: chunk
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: detailText.color
                selectionColor: palette.highlight
                selectedTextColor: palette.highlightedText
                font: detailText.font
            }
        }
    }
}
