import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The invitation of a chat without messages: the bot's icon and a few words, or only the first
// line when the space is too short for more.
Item {
    id: view

    property string profileName
    property string profileID
    property BotAppearanceStore appearances

    readonly property bool fitsFully: height >= full.implicitHeight + 48

    objectName: "chat.welcome"

    ColumnLayout {
        id: full
        visible: view.fitsFully
        anchors.centerIn: parent
        width: Math.min(view.width - 48, 480)
        spacing: 18

        BotAvatar {
            Layout.alignment: Qt.AlignHCenter
            appearances: view.appearances
            profileID: view.profileID
            size: 76
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("What’s on your mind?")
                font.pointSize: Fonts.title * 0.8
                font.weight: Font.DemiBold
            }
            SecondaryLabel {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("A question, an idea, a plan. Start here.")
            }
            SecondaryLabel {
                objectName: "chat.welcome.with"
                Layout.fillWidth: true
                Layout.topMargin: 4
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "With " + Bidi.isolate(view.profileName)
                font.pointSize: Fonts.caption
                font.weight: Font.Medium
            }
        }
    }

    Label {
        visible: !view.fitsFully
        anchors.centerIn: parent
        width: Math.min(view.width - 48, 480)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("What’s on your mind?")
        font.pointSize: Fonts.title * 0.8
        font.weight: Font.DemiBold
    }
}
