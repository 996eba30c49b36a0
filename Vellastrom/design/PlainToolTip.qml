import QtQuick
import QtQuick.Controls
import Vellastrom

// A tool tip that shows a server's or a user's text (plainText) as it is, where the attached
// ToolTip would read markup: "PlainToolTip { visible: parent.hovered; plainText: … }".
ToolTip {
    id: tip

    property string plainText

    delay: 600
    contentItem: PlainLabel {
        plainText: tip.plainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
