import QtQuick
import QtQuick.Controls
import Vellastrom

// Text in the secondary style: the palette's text colour, muted. Plain text, like PlainLabel: a
// server's or a user's text goes in plainText.
PlainLabel {
    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
    font.pointSize: Fonts.body
}
