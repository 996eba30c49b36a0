import QtQuick
import Vellastrom

// One message's text as formatted, selectable, read-only reply text, as tall as its text is at
// the width it is given. Links open outside the application.
Item {
    id: root

    required property string content
    // The design system's colours.
    property color labelColor: palette.text
    property color secondaryLabelColor: Qt.rgba(labelColor.r, labelColor.g, labelColor.b, 0.6)
    property color linkColor: palette.link
    property color quaternaryLabelColor: Qt.rgba(labelColor.r, labelColor.g, labelColor.b, 0.08)
    property color separatorColor: Qt.rgba(labelColor.r, labelColor.g, labelColor.b, 0.15)

    implicitWidth: 736
    implicitHeight: text.contentHeight

    Component.onCompleted: reply.rebuild()

    TextEdit {
        id: text

        width: Math.max(root.width, 1)
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        textMargin: 0
        Accessible.name: "Reply"

        onLinkActivated: link => reply.openLink(link)
    }

    ReplyTextDocument {
        id: reply

        textDocument: text.textDocument
        content: root.content
        width: text.width
        selectionStart: text.selectionStart
        selectionEnd: text.selectionEnd
        labelColor: root.labelColor
        secondaryLabelColor: root.secondaryLabelColor
        linkColor: root.linkColor
        quaternaryLabelColor: root.quaternaryLabelColor
        separatorColor: root.separatorColor

        onSelectionRestored: (start, end) => text.select(start, end)
    }
}
