import QtQuick
import Vellastrom

// A message text laid out piece by piece (see TextChunks): a growing reply re-lays out only its
// last piece. Selectable within each piece.
Column {
    id: chunkedText

    property var chunks: []
    property color color: palette.windowText

    Repeater {
        // A count, not the list: pieces that stay keep their items.
        model: chunkedText.chunks.length

        delegate: TextEdit {
            required property int index
            width: chunkedText.width
            // The line break that ends a piece is the break between this piece and the next.
            readonly property string piece: chunkedText.chunks[index] !== undefined ? chunkedText.chunks[index] : ""
            text: piece.endsWith("\n") ? piece.slice(0, -1) : piece
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pointSize: Fonts.body
            color: chunkedText.color
            selectionColor: palette.highlight
            selectedTextColor: palette.highlightedText
        }
    }
}
