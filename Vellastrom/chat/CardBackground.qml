import QtQuick

// The rounded fill behind cards and bubbles: a tint of the text colour (or the given colour) at
// an opacity, with an optional outline.
Rectangle {
    property color tint: palette.windowText
    property real tintOpacity: 0.055
    property color strokeColor: "transparent"

    radius: 12
    color: Qt.rgba(tint.r, tint.g, tint.b, tintOpacity)
    border.width: strokeColor.a > 0 ? 1 : 0
    border.color: strokeColor
}
