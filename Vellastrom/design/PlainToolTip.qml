import QtQuick
import QtQuick.Controls
import Vellastrom

// A tool tip that shows a server's or a user's text (plainText) as it is, where the attached
// ToolTip would read markup: "PlainToolTip { visible: parent.hovered; plainText: … }". However
// long the text, the tip stays a few lines of a readable width.
ToolTip {
    id: tip

    property string plainText

    // Centred above the parent at the size it is drawn: the style places a tip by its unwrapped
    // size, which for a long text lies far to the left and above the window.
    x: parent ? (parent.width - width) / 2 : 0
    y: -height - 3
    delay: 600
    width: Math.min(implicitWidth, 360)
    contentItem: PlainLabel {
        plainText: tip.plainText
        font: tip.font
        wrapMode: Text.Wrap
        maximumLineCount: 4
        elide: Text.ElideRight
        color: tip.palette.toolTipText
    }
}
