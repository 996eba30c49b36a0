import QtQuick
import QtQuick.Controls
import Vellastrom

// The thumbnail of one attachment, filling the frame its tile or chip gives it: the picture or
// the PDF's first page scaled to fit, the start of a text, or a symbol of its type.
Item {
    id: visual

    // An attachmentValue: the attachment with the bytes its presenter has.
    property var attachment

    clip: true

    AttachmentThumbnail {
        id: thumbnail
        attachment: visual.attachment
    }

    PictureView {
        anchors.fill: parent
        visible: thumbnail.content === "picture"
        image: thumbnail.picture
    }
    Text {
        anchors.fill: parent
        anchors.margins: 8
        visible: thumbnail.content === "text"
        text: visible ? thumbnail.excerpt : ""
        textFormat: Text.PlainText
        // Between words; inside a word only when it is longer than a line.
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        verticalAlignment: Text.AlignTop
        font.family: "monospace"
        font.pointSize: Fonts.caption * 0.85
        color: palette.windowText
    }
    SymbolIcon {
        anchors.centerIn: parent
        implicitWidth: 28
        implicitHeight: 28
        visible: thumbnail.content === "symbol"
        name: thumbnail.symbol
        color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.5)
    }
}
