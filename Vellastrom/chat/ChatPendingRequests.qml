import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The band below the transcript with the first pending approval and the first secure-input
// request; no height at all while nothing is pending. Taller cards scroll within 320 points.
ScrollView {
    id: band

    required property Conversation conversation

    // A new request gets a new card, and the same one keeps its card across updates.
    readonly property string secureInputID: conversation.secureInputs.length > 0 ? conversation.secureInputs[0].id : ""
    readonly property var firstApproval: conversation.approvals.length > 0 ? conversation.approvals[0] : undefined

    objectName: "chat.pendingRequests"
    visible: conversation.needsUserInput
    implicitHeight: visible ? Math.min(320, stack.implicitHeight + 32) : 0
    contentWidth: availableWidth
    ScrollBar.vertical.policy: stack.implicitHeight + 32 > 320 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

    Item {
        width: band.availableWidth
        implicitHeight: stack.implicitHeight + 32

        ColumnLayout {
            id: stack
            width: Math.min(800, parent.width) - 32
            x: (parent.width - width) / 2
            y: 16
            spacing: 12

            Loader {
                Layout.fillWidth: true
                active: band.firstApproval !== undefined
                visible: active
                sourceComponent: ApprovalView {
                    approval: band.firstApproval
                    isResolving: band.conversation.isResolvingApproval
                    onResolved: choice => band.conversation.startResolvingApproval(choice)
                }
            }
            Repeater {
                model: band.secureInputID !== "" ? [band.secureInputID] : []

                delegate: SecureInputView {
                    required property string modelData
                    Layout.fillWidth: true
                    request: band.conversation.secureInputs.length > 0 ? band.conversation.secureInputs[0]
                        : ({id: modelData, sessionID: "", environmentVariable: "", prompt: ""})
                    isSubmitting: band.conversation.resolvingSecureInputID === modelData
                    isEncrypted: band.conversation.isEncryptedConnection()
                    onSubmitted: (value, confirmedUnencrypted) => band.conversation.startSubmittingSecureInput(
                        request, value, confirmedUnencrypted)
                }
            }
        }
    }
}
