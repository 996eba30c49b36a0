import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The Jobs tab: the server's scheduled jobs of all bots in a read-only table, narrowed to one bot
// or to enabled jobs, with an inspector at the trailing edge for the selected job.
Pane {
    id: view

    required property ServerWorkspace server

    padding: 0

    JobsTable {
        id: table
        objectName: "jobs.table"
        server: view.server
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PaneHeader {
            Layout.fillWidth: true
            title: qsTr("Jobs")
            subtitle: view.server.name

            ToolbarButton {
                id: filterButton
                objectName: "jobs.filter"
                text: qsTr("Filter jobs")
                symbol: "line.3.horizontal.decrease"
                checked: table.profileFilter.length > 0
                showsHelp: !filterMenu.visible
                onClicked: filterMenu.popup(filterButton, 0, filterButton.height)

                Menu {
                    id: filterMenu
                    objectName: "jobs.filterMenu"

                    MenuSeparator {
                        contentItem: SecondaryLabel {
                            text: qsTr("Bot")
                            font.pointSize: Fonts.caption
                            font.weight: Font.DemiBold
                        }
                    }
                    MenuItem {
                        objectName: "jobs.filter.all"
                        text: qsTr("All bots")
                        checkable: true
                        checked: table.profileFilter.length === 0
                        onTriggered: table.profileFilter = ""
                    }
                    Instantiator {
                        model: view.server.profiles
                        delegate: PlainMenuItem {
                            required property string profileID
                            required property string name
                            objectName: "jobs.filter." + profileID
                            plainText: name
                            checkable: true
                            checked: table.profileFilter === profileID
                            onTriggered: table.profileFilter = profileID
                        }
                        onObjectAdded: (index, object) => filterMenu.insertItem(index + 2, object)
                        onObjectRemoved: (index, object) => filterMenu.removeItem(object)
                    }
                }
            }
            Switch {
                objectName: "jobs.enabledOnly"
                text: qsTr("Enabled only")
                checked: table.enabledOnly
                onToggled: table.enabledOnly = checked
            }
            ToolbarButton {
                objectName: "jobs.refresh"
                text: qsTr("Refresh jobs")
                symbol: "arrow.clockwise"
                enabled: !view.server.isLoadingJobs
                onClicked: view.server.refreshJobs()
            }
            ToolbarButton {
                objectName: "jobs.showDetails"
                text: qsTr("Show details")
                symbol: "sidebar.trailing"
                checked: table.showingDetails
                enabled: table.selectedJob !== null
                onClicked: table.showingDetails = !table.showingDetails
            }
        }

        SplitView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            Item {
                SplitView.fillWidth: true
                SplitView.minimumWidth: 300

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    JobsTableRow {
                        Layout.fillWidth: true
                        isHeader: true
                        name: qsTr("Job")
                        botName: qsTr("Bot")
                        schedule: qsTr("Schedule")
                        statusText: qsTr("Status")
                    }

                    ListView {
                        id: rows
                        objectName: "jobs.rows"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        reuseItems: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: table.rows
                        currentIndex: -1
                        keyNavigationEnabled: true
                        ScrollBar.vertical: ScrollBar {}

                        delegate: JobsTableRow {
                            required property string rowID
                            required property int index
                            width: ListView.view.width
                            objectName: "jobs.row." + index
                            selected: rowID === table.selection
                            alternate: index % 2 === 1
                            onClicked: {
                                rows.forceActiveFocus()
                                table.selection = rowID
                            }
                        }

                        // A click on no row clears the selection.
                        TapHandler {
                            onTapped: (point) => {
                                if (rows.itemAt(point.position.x + rows.contentX, point.position.y + rows.contentY) === null)
                                    table.selection = ""
                            }
                        }
                        Keys.onUpPressed: positionViewAtIndex(table.moveSelection(-1), ListView.Contain)
                        Keys.onDownPressed: positionViewAtIndex(table.moveSelection(1), ListView.Contain)
                    }
                }

                ColumnLayout {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 40, 340)
                    visible: rows.count === 0

                    RowLayout {
                        objectName: "jobs.loading"
                        Layout.alignment: Qt.AlignHCenter
                        visible: table.isAwaitingFirstLoad
                        spacing: 8

                        BusyIndicator {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            running: parent.visible
                        }
                        Label {
                            text: qsTr("Loading jobs…")
                        }
                    }
                    ContentUnavailable {
                        objectName: "jobs.empty"
                        Layout.fillWidth: true
                        visible: !table.isAwaitingFirstLoad
                        title: qsTr("No scheduled jobs")
                        symbol: "clock"
                        description: qsTr("Jobs scheduled in Voderi appear here.")
                    }
                }
            }

            JobInspector {
                objectName: "jobs.inspector"
                visible: table.showingDetails
                SplitView.minimumWidth: 250
                SplitView.preferredWidth: 300
                SplitView.maximumWidth: 400
                job: table.selectedJob
            }
        }
    }

    ErrorAlert {
        objectName: "jobs.errorAlert"
        target: view.server
        property: "jobsError"
    }
}
