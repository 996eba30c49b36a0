import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The sheet of one task in full: its fields and texts, a menu that moves or archives it, its runs
// and its comments with a composer. It keeps the task fresh every 5 s while its window is active
// and opens the task editor and the move sheet over itself.
Sheet {
    id: detailSheet

    property AppModel model
    property KanbanWorkspace store
    property ServerWorkspace server
    // The task selection (kanbanTaskSelection).
    property var request
    property var editing: null
    property var move: null

    objectName: "kanban.detail"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(320, Math.min(620, parent ? parent.width - 40 : 620))
    height: Math.max(440, Math.min(740, parent ? parent.height - 40 : 740))
    modal: true
    // A stray click beside it keeps the comment being written: "Done" or Escape close it.
    closePolicy: Popup.CloseOnEscape
    padding: 20

    onRequestChanged: {
        if (request)
            taskDetail.selection = request
    }

    KanbanTaskDetailModel {
        id: taskDetail
        model: detailSheet.model
        store: detailSheet.store
        server: detailSheet.server
        active: detailSheet.opened && Qt.application.state === Qt.ApplicationActive
    }

    header: RowLayout {
        spacing: 8
        Button {
            objectName: "kanban.detail.done"
            Layout.leftMargin: 12
            Layout.topMargin: 12
            text: qsTr("Done")
            onClicked: detailSheet.close()
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 12
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Task details")
            font.weight: Font.DemiBold
        }
        Button {
            objectName: "kanban.detail.edit"
            Layout.rightMargin: 12
            Layout.topMargin: 12
            text: qsTr("Edit")
            enabled: taskDetail.canChange
            onClicked: detailSheet.editing = taskDetail.editRequest()
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        KanbanTaskDetailForm {
            width: scroller.availableWidth
            detail: taskDetail
            scroller: scroller.contentItem
            onMoveRequested: status => detailSheet.move = taskDetail.moveRequest(status)
        }
    }

    RowLayout {
        objectName: "kanban.detail.loading"
        anchors.centerIn: parent
        visible: taskDetail.isLoading
        spacing: 8
        ProgressSpinner {}
        Label {
            text: qsTr("Loading task…")
        }
    }

    KanbanSheetLoader {
        request: detailSheet.editing
        sheet: KanbanTaskEditor {
            store: detailSheet.store
            server: detailSheet.server
        }
        onDismissed: {
            detailSheet.editing = null
            taskDetail.refresh()
        }
    }
    KanbanSheetLoader {
        request: detailSheet.move
        sheet: KanbanMoveSheet { store: detailSheet.store }
        onDismissed: {
            detailSheet.move = null
            taskDetail.refresh()
        }
    }
}
