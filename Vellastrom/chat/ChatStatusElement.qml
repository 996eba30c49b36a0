import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// Above the composer: the activity check, its failure with "Retry", or the running response,
// with the steering warning while the draft holds attachments.
ColumnLayout {
    id: element

    property bool isCheckingActivity
    property var activityError
    property bool isBusy
    property var activity
    property int attachmentCount

    signal retried()

    readonly property var line: ChatRules.statusLine(isCheckingActivity, activityError, isBusy, activity, attachmentCount)

    objectName: "chat.status"
    visible: line.kind !== "none"
    spacing: 10

    RowLayout {
        visible: element.line.kind === "checking"
        spacing: 6
        ProgressSpinner {
            running: parent.visible
            implicitWidth: 16
            implicitHeight: 16
        }
        PlainLabel {
            objectName: "chat.status.checking"
            plainText: element.line.text
            font.pointSize: Fonts.caption
        }
    }
    RetryRow {
        visible: element.line.kind === "activityError"
        Layout.fillWidth: true
        text: visible ? String(element.activityError) : ""
        retryObjectName: "chat.status.retry"
        onRetried: element.retried()
    }
    RowLayout {
        visible: element.line.kind === "starting" || element.line.kind === "inProgress"
        spacing: 6
        SymbolIcon {
            name: element.line.symbol
            implicitWidth: 12
            implicitHeight: 12
            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
        }
        SecondaryLabel {
            objectName: "chat.status.busy"
            plainText: element.line.text
            font.pointSize: Fonts.caption
        }
    }
    SecondaryLabel {
        objectName: "chat.status.steeringWarning"
        visible: element.line.steeringWarning !== ""
        Layout.fillWidth: true
        text: element.line.steeringWarning
        font.pointSize: Fonts.caption
        wrapMode: Text.Wrap
    }
}
