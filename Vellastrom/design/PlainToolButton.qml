import QtQuick
import QtQuick.Controls
import Vellastrom

// A tool button titled by a server's or a user's text (plainText), shown as it is: no markup, no
// mnemonic, isolated from the text around it. Its text stays empty.
ToolButton {
    id: button

    property string plainText

    Accessible.name: plainText
    contentItem: PlainContent {
        plainText: button.plainText
        iconSource: button.icon.source
        iconWidth: button.icon.width
        iconHeight: button.icon.height
        showsText: button.display !== AbstractButton.IconOnly
        font: button.font
        color: button.palette.buttonText
        spacing: button.spacing
        mirrored: button.mirrored
        centered: true
    }
}
