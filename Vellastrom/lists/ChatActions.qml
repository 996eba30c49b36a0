import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The two dialogs a chat list needs: "Rename conversation" while renameTarget holds a chat and
// "Delete this conversation?" while deleteTarget does. The host sets renameTitle to the chat's
// title before it sets renameTarget. A target is a chat as the lists give it (profileID,
// sessionID, title); however a dialog closes, its target becomes null.
Item {
    id: actions

    property alias server: edits.server
    property var renameTarget: null
    property string renameTitle
    property var deleteTarget: null

    onRenameTargetChanged: renameTarget ? renameDialog.open() : renameDialog.close()
    onDeleteTargetChanged: deleteTarget ? deleteDialog.open() : deleteDialog.close()

    ChatEdits {
        id: edits
    }

    Sheet {
        id: renameDialog
        objectName: "chatActions.rename"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(380, parent ? parent.width - 60 : 380)
        modal: true
        title: qsTr("Rename conversation")
        onClosed: actions.renameTarget = null
        onOpened: titleField.forceActiveFocus()

        TextField {
            id: titleField
            objectName: "chatActions.title"
            width: parent.width
            placeholderText: qsTr("Title")
            text: actions.renameTitle
            selectByMouse: true
            onTextEdited: actions.renameTitle = text
            onAccepted: if (save.enabled) save.clicked()
        }

        footer: DialogButtonBox {
            Button {
                objectName: "chatActions.cancelRename"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                id: save
                objectName: "chatActions.save"
                text: qsTr("Save")
                enabled: edits.canSave(actions.renameTitle)
                onClicked: {
                    const chat = actions.renameTarget
                    renameDialog.close()
                    if (chat)
                        edits.rename(chat.profileID, chat.sessionID, actions.renameTitle)
                }
            }
        }
    }

    Sheet {
        id: deleteDialog
        objectName: "chatActions.delete"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(380, parent ? parent.width - 60 : 380)
        modal: true
        title: qsTr("Delete this conversation?")
        onClosed: actions.deleteTarget = null

        PlainLabel {
            objectName: "chatActions.deleteMessage"
            width: parent.width
            text: actions.deleteTarget ? qsTr("“%1” will be removed from Voderi.").arg(Bidi.isolate(actions.deleteTarget.title)) : ""
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "chatActions.cancelDelete"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "chatActions.confirmDelete"
                text: qsTr("Delete conversation")
                palette.buttonText: Tints.red
                onClicked: {
                    const chat = actions.deleteTarget
                    deleteDialog.close()
                    if (chat)
                        edits.remove(chat.profileID, chat.sessionID)
                }
            }
        }
    }
}
