import QtQuick
import QtQuick.Layouts
import Vellastrom

// What the plain-text controls show inside: an optional icon and a server's or a user's text on
// one line, never read as markup or as a mnemonic, isolated from the text around it.
Item {
    id: content

    property string plainText
    property url iconSource
    property real iconWidth: 16
    property real iconHeight: 16
    property bool showsText: true
    property font font
    property color color
    property real spacing: 6
    property bool mirrored: false
    property bool centered: false
    property real leadingPadding: 0
    property real trailingPadding: 0
    // The widest the text asks to be: a long name is elided rather than widen its menu or button
    // (given more room, a menu's row uses it).
    property real maximumTextWidth: 320

    implicitWidth: leadingPadding + row.implicitWidth + trailingPadding
    implicitHeight: row.implicitHeight

    RowLayout {
        id: row

        readonly property real available: content.width - content.leadingPadding - content.trailingPadding

        x: (content.mirrored ? content.trailingPadding : content.leadingPadding)
            + (content.centered ? (available - width) / 2 : content.mirrored ? available - width : 0)
        // A row of a menu takes the width it is given; a button's content keeps to its own.
        width: content.centered ? Math.min(implicitWidth, available) : available
        height: content.height
        layoutDirection: content.mirrored ? Qt.RightToLeft : Qt.LeftToRight
        spacing: content.spacing

        Image {
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: content.iconWidth
            Layout.preferredHeight: content.iconHeight
            visible: content.iconSource.toString().length > 0
            source: content.iconSource
            sourceSize.width: content.iconWidth
            sourceSize.height: content.iconHeight
        }
        Text {
            Layout.fillWidth: true
            // In whole pixels: the layout gives whole widths, and a text short of its fraction is
            // elided.
            Layout.preferredWidth: Math.ceil(Math.min(implicitWidth, content.maximumTextWidth))
            Layout.alignment: Qt.AlignVCenter
            visible: content.showsText && content.plainText.length > 0
            text: Bidi.isolate(content.plainText)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: content.font
            color: content.color
        }
    }
}
