import QtQuick
import QtQuick.Controls
import Vellastrom

// A menu item whose title is a server's or a user's text (plainText), shown as it is: no markup,
// no mnemonic, isolated from the text around it. Its text stays empty.
MenuItem {
    id: item

    property string plainText

    Accessible.name: plainText
    contentItem: PlainContent {
        plainText: item.plainText
        iconSource: item.icon.source
        iconWidth: item.icon.width
        iconHeight: item.icon.height
        showsText: item.display !== AbstractButton.IconOnly
        font: item.font
        color: item.down || item.highlighted ? item.palette.highlightedText : item.palette.text
        spacing: item.spacing
        mirrored: item.mirrored
        leadingPadding: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
        trailingPadding: item.subMenu && item.arrow ? item.arrow.width + item.spacing : 0
    }
}
