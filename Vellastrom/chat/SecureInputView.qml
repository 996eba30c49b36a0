import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The card through which the user answers the agent's request for a secret: a masked field whose
// value goes straight to the server, or "Skip". The value lives only in the field, which empties
// on submit, on skip, when the card goes and when the window stops being active. Over a plain
// HTTP connection a value goes only after the user confirms it.
GroupBox {
    id: card

    // {id, sessionID, environmentVariable, prompt}
    required property var request
    property bool isSubmitting: false
    property bool isEncrypted: false

    // The value to send ("" skips); confirmedUnencrypted: the user agreed to send it over HTTP.
    signal submitted(string value, bool confirmedUnencrypted)

    objectName: "chat.secureInput"
    enabled: !isSubmitting
    padding: 14
    topPadding: label.implicitHeight + 14 + 6

    function clear() {
        value.text = ""
        value.focus = false
        confirmation.close()
    }

    // The submit rule: nothing while submitting or with an empty field; over HTTP, ask first.
    function submit(confirmedUnencrypted) {
        if (isSubmitting || value.text.length === 0)
            return
        if (!isEncrypted && !confirmedUnencrypted) {
            confirmation.open()
            return
        }
        const copy = value.text
        clear()
        submitted(copy, confirmedUnencrypted)
    }

    function skip() {
        if (isSubmitting)
            return
        clear()
        submitted("", false)
    }

    // Only changes of the window's state clear the field, not the state it starts in.
    readonly property bool windowActive: Window.active
    onWindowActiveChanged: if (!windowActive) clear()

    label: RowLayout {
        x: card.leftPadding
        spacing: 6
        SymbolIcon { name: "lock.shield" }
        Label {
            text: qsTr("Secure input")
            font.pointSize: Fonts.headline
            font.weight: Font.DemiBold
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        PlainLabel {
            visible: card.request.prompt !== ""
            Layout.fillWidth: true
            plainText: card.request.prompt
            wrapMode: Text.Wrap
        }
        SecondaryLabel {
            objectName: "chat.secureInput.variable"
            Layout.fillWidth: true
            plainText: card.request.environmentVariable
            font.family: "monospace"
            font.pointSize: Fonts.caption
            wrapMode: Text.WrapAnywhere
        }
        TextField {
            id: value
            objectName: "chat.secureInput.value"
            Layout.fillWidth: true
            placeholderText: qsTr("Paste or enter the value")
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhHiddenText
            Accessible.name: qsTr("Secure value")
            onAccepted: card.submit(false)
        }
        SecondaryLabel {
            Layout.fillWidth: true
            text: qsTr("Sent directly to your Voderi server, outside the chat.")
            font.pointSize: Fonts.caption
            wrapMode: Text.Wrap
        }
        SecondaryLabel {
            objectName: "chat.secureInput.unencrypted"
            visible: !card.isEncrypted
            Layout.fillWidth: true
            text: qsTr("This server uses HTTP. The connection isn’t encrypted.")
            font.pointSize: Fonts.caption
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "chat.secureInput.skip"
                text: qsTr("Skip")
                onClicked: card.skip()
            }
            Item { Layout.fillWidth: true }
            ProgressSpinner {
                objectName: "chat.secureInput.progress"
                visible: card.isSubmitting
                running: visible
                implicitWidth: 22
                implicitHeight: 22
            }
            ProminentButton {
                objectName: "chat.secureInput.submit"
                text: qsTr("Submit")
                symbol: "lock.fill"
                enabled: value.text.length > 0
                onClicked: card.submit(false)
            }
        }
    }

    Sheet {
        id: confirmation
        objectName: "chat.secureInput.confirmUnencrypted"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 80 : 420)
        modal: true
        title: qsTr("Send without encryption?")

        Label {
            width: parent.width
            text: qsTr("This server uses HTTP, so the value travels unencrypted and others on the network could read it.")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "chat.secureInput.confirmUnencrypted.cancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "chat.secureInput.confirmUnencrypted.send"
                text: qsTr("Send Anyway")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    confirmation.close()
                    card.submit(true)
                }
            }
        }
    }
}
