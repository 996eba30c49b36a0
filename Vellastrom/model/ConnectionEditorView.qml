import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The form of a server connection, shown in a sheet: its name and address, how to sign in, and
// the sign-in test that saves it. Whoever shows it closes it on closeRequested() and keeps it
// open while isSigningIn.
Page {
    id: view

    required property AppModel appModel
    // The saved connection to edit; empty for a new one.
    property string connectionID: ""
    readonly property bool isSigningIn: editor.isSigningIn
    readonly property bool formEnabled: !editor.isSigningIn && !editor.isLoadingCredentials

    signal closeRequested

    title: "Server connection"
    // A sheet's size; without it the form's width would follow its own content.
    implicitWidth: 480
    implicitHeight: 560

    ConnectionEditor {
        id: editor

        model: view.appModel
        connectionID: view.connectionID
        onSaved: view.closeRequested()
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent

            ToolButton {
                objectName: "connection.cancel"
                text: "Cancel"
                enabled: !editor.isSigningIn
                onClicked: view.closeRequested()
            }
            Label {
                text: view.title
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "connection.signIn"
                text: "Sign in"
                enabled: editor.canSignIn && !editor.isSigningIn
                onClicked: editor.signInAndSave()
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            // Clear of the sheet's toolbar above the first group's title.
            y: 12
            width: parent.width
            spacing: 12

            GroupBox {
                title: "Server"
                enabled: view.formEnabled
                Layout.fillWidth: true

                ColumnLayout {
                    anchors.fill: parent

                    TextField {
                        objectName: "connection.name"
                        placeholderText: "Connection name"
                        text: editor.name
                        onTextEdited: editor.name = text
                        Layout.fillWidth: true
                    }
                    TextField {
                        objectName: "connection.url"
                        placeholderText: "Server URL"
                        text: editor.serverURL
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
                        onTextEdited: editor.serverURL = text
                        Layout.fillWidth: true
                    }
                }
            }

            GroupBox {
                title: "Sign in"
                // Credentials the keyring holds but could not give are not to be typed over.
                enabled: view.formEnabled && !editor.credentialsUnreadable
                Layout.fillWidth: true

                ColumnLayout {
                    anchors.fill: parent

                    PlainComboBox {
                        objectName: "connection.method"
                        textRole: "text"
                        valueRole: "method"
                        model: [
                            { text: "Username & password", method: "password" },
                            { text: "Access token", method: "token" }
                        ]
                        // Bound to count too: the model may arrive after the first evaluation.
                        currentIndex: count > 0 ? indexOfValue(editor.method) : -1
                        onActivated: editor.method = currentValue
                        Layout.fillWidth: true
                    }
                    TextField {
                        objectName: "connection.token"
                        visible: editor.method === "token"
                        placeholderText: "Dashboard access token"
                        echoMode: TextInput.Password
                        text: editor.token
                        onTextEdited: editor.token = text
                        Layout.fillWidth: true
                    }
                    TextField {
                        objectName: "connection.username"
                        visible: editor.method === "password"
                        placeholderText: "Username"
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        text: editor.username
                        onTextEdited: editor.username = text
                        Layout.fillWidth: true
                    }
                    TextField {
                        objectName: "connection.password"
                        visible: editor.method === "password"
                        placeholderText: "Password"
                        echoMode: TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        text: editor.password
                        onTextEdited: editor.password = text
                        Layout.fillWidth: true
                    }
                    Label {
                        text: "Use the same credentials as your Voderi dashboard. Available agent profiles are loaded from the server after sign-in."
                        wrapMode: Text.Wrap
                        opacity: 0.7
                        Layout.fillWidth: true
                    }
                }
            }

            TextEdit {
                objectName: "connection.error"
                visible: editor.error !== null
                text: editor.error ?? ""
                textFormat: TextEdit.PlainText
                color: "orange"
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                Layout.fillWidth: true
            }
            Button {
                objectName: "connection.readCredentials"
                visible: editor.credentialsUnreadable
                enabled: !editor.isLoadingCredentials
                text: "Retry"
                onClicked: editor.readCredentialsAgain()
            }

            RowLayout {
                objectName: "connection.progress"
                visible: editor.isSigningIn

                BusyIndicator {
                    running: editor.isSigningIn
                }
                Label {
                    text: "Signing in and loading agents…"
                }
            }
        }
    }
}
