import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The notification service's last outcome: a heading, what happened and how long ago; or, before
// it has recorded anything, how to check it.
ColumnLayout {
    id: block

    property string outcome
    property string age

    spacing: 4

    SecondaryLabel {
        objectName: block.objectName + ".hint"
        Layout.fillWidth: true
        visible: block.outcome.length === 0
        text: qsTr("No notification extension result recorded yet. Open these settings after receiving a push to check decryption.")
        wrapMode: Text.Wrap
        font.pointSize: Fonts.caption
    }
    Label {
        Layout.fillWidth: true
        visible: block.outcome.length > 0
        text: qsTr("Notification decryption")
        textFormat: Text.PlainText
        font.pointSize: Fonts.body
        font.weight: Font.Bold
    }
    Label {
        objectName: block.objectName + ".outcome"
        Layout.fillWidth: true
        visible: block.outcome.length > 0
        text: block.outcome
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: Fonts.body
    }
    SecondaryLabel {
        objectName: block.objectName + ".age"
        Layout.fillWidth: true
        visible: block.outcome.length > 0
        text: block.age
        font.pointSize: Fonts.caption
    }
}
