import QtQuick
import Vellastrom

// One message's text as formatted, selectable, read-only reply text, as tall as its text is at
// the width it is given. A long text shows in pieces, each selectable on its own, that come a
// frame's worth at a time. Links open outside the application.
Item {
    id: root

    required property string content
    // The design system's colours.
    property color labelColor: palette.text
    property color secondaryLabelColor: Qt.rgba(labelColor.r, labelColor.g, labelColor.b, 0.6)
    property color linkColor: palette.link
    property color quaternaryLabelColor: Qt.rgba(labelColor.r, labelColor.g, labelColor.b, 0.08)
    property color separatorColor: Qt.rgba(labelColor.r, labelColor.g, labelColor.b, 0.15)
    // Some pieces are still to come.
    readonly property bool filling: reply.filling

    implicitWidth: 736
    implicitHeight: pieces.implicitHeight

    ReplyTextDocument {
        id: reply

        content: root.content
        labelColor: root.labelColor
        secondaryLabelColor: root.secondaryLabelColor
        linkColor: root.linkColor
        quaternaryLabelColor: root.quaternaryLabelColor
        separatorColor: root.separatorColor
    }

    FrameAnimation {
        running: reply.filling
        onTriggered: reply.showMore()
    }

    Column {
        id: pieces

        width: Math.max(root.width, 1)

        Repeater {
            model: reply

            delegate: TextEdit {
                id: piece

                required property int index

                function fill() {
                    const kept = reply.fill(index, textDocument, selectionStart, selectionEnd)
                    select(kept.x, kept.y)
                }

                width: pieces.width
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                textMargin: 0
                Accessible.name: "Reply"

                // Filled once complete: a text view empties its document when it completes.
                Component.onCompleted: fill()
                onLinkActivated: link => reply.openLink(link)

                Connections {
                    target: reply
                    function onPiecesChanged() { piece.fill() }
                }
            }
        }
    }
}
