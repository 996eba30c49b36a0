import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// A chat as the archived chats list it: the bot's icon, the title with the day of its last
// activity, the preview when there is one, and a chevron.
RowLayout {
    id: row

    required property BotAppearanceStore appearances
    property string profileID
    property string title
    property string preview
    property string dateText

    spacing: 14

    BotAvatar {
        Layout.preferredWidth: 44
        Layout.preferredHeight: 44
        appearances: row.appearances
        profileID: row.profileID
        size: 44
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        spacing: 5

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            PlainLabel {
                Layout.fillWidth: true
                plainText: row.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.weight: Font.DemiBold
            }
            Label {
                text: row.dateText
                textFormat: Text.PlainText
                font.pointSize: Fonts.caption
                opacity: 0.45
            }
        }
        SecondaryLabel {
            Layout.fillWidth: true
            visible: row.preview.length > 0
            plainText: row.preview
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
        }
    }
    SymbolIcon {
        Layout.preferredWidth: 12
        Layout.preferredHeight: 12
        name: "chevron.right"
        opacity: 0.45
    }
}
