import QtQuick
import QtQuick.Controls
import Vellastrom

// A menu item whose text comes from a server (a board, a bot, a workflow column): shown as plain
// text, never as markup.
MenuItem {
    id: item

    contentItem: Text {
        leftPadding: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
        text: item.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font: item.font
        color: item.highlighted ? item.palette.highlightedText : item.palette.text
        opacity: item.enabled ? 1 : 0.45
    }
}
