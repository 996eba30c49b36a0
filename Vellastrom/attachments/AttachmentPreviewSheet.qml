import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The preview of one attachment: its picture, its PDF's pages, its text, the failure of its load
// with "Try again", or its name with size and type; "Loading preview…" until the bytes are there
// and read. The presenter's sheet model says what is shown and is closed with the sheet.
Sheet {
    id: sheet

    required property AttachmentSheetModel model

    objectName: "attachment.preview.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    // At least 520 square, as far as the window allows.
    width: parent ? Math.min(parent.width, Math.max(520, Math.min(960, parent.width - 80))) : 520
    height: parent ? Math.min(parent.height, Math.max(520, Math.min(960, parent.height - 40))) : 520
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    Component.onCompleted: open()
    onClosed: model.close()

    header: PlainDialogHeader {
        objectName: "attachment.preview.title"
        plainText: sheet.model.attachment.name
    }

    AttachmentPreview {
        id: preview
        attachment: sheet.model.attachment
        error: sheet.model.error
    }

    contentItem: Item {
        objectName: "attachment.preview.content." + preview.content

        VoderiCanvas {}

        PictureView {
            objectName: "attachment.preview.picture"
            visible: preview.content === "picture"
            anchors.fill: parent
            anchors.margins: 16
            image: preview.picture
        }
        Loader {
            anchors.fill: parent
            active: preview.content === "pdf"
            sourceComponent: PdfDataPreview {
                pages: preview.pages
            }
        }
        Loader {
            anchors.fill: parent
            active: preview.content === "text"
            sourceComponent: TextDataPreview {
                pieces: preview.text
            }
        }
        ColumnLayout {
            objectName: "attachment.preview.unavailable"
            visible: preview.content === "unavailable"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            spacing: 12

            ContentUnavailable {
                Layout.fillWidth: true
                title: qsTr("Preview unavailable")
                symbol: "doc.questionmark"
                description: preview.error !== undefined ? preview.error : ""
            }
            Button {
                objectName: "attachment.preview.retry"
                Layout.alignment: Qt.AlignHCenter
                visible: sheet.model.canRetry
                text: qsTr("Try again")
                onClicked: sheet.model.retry()
            }
        }
        ContentUnavailable {
            objectName: "attachment.preview.fallback"
            visible: preview.content === "fallback"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            title: sheet.model.attachment.name
            symbol: "doc"
            description: preview.fallbackDescription
        }
        RowLayout {
            objectName: "attachment.preview.loading"
            visible: preview.content === "loading"
            anchors.centerIn: parent
            spacing: 8

            BusyIndicator {
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                running: parent.visible
            }
            Label {
                text: qsTr("Loading preview…")
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "attachment.preview.done"
            text: qsTr("Done")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
