import QtQuick
import QtQuick.Controls
import Vellastrom

// The Bots tab's grid: a card for every bot of the server, in the server's order, built as they
// scroll into view. Columns are 260 to 420 wide with 18 between cards; while there are no bots
// it tells loading from emptiness. The bots' workspace failures show one at a time in the alert.
Item {
    id: view

    required property AppModel model
    required property ServerWorkspace server

    readonly property int spacing: 18
    readonly property int inset: 24
    // The sheets: the bot ({profileID, name, model}) whose icon or settings are open, and the
    // new-bot sheet.
    property var editingIcon: null
    property var editingProfile: null
    property bool creatingBot: false

    // The bots, as the "Manage bots" menu lists them.
    readonly property alias cards: cards

    BotCardListModel {
        id: cards
        objectName: "bots.cards"
        server: view.server
    }

    GridView {
        id: grid
        objectName: "bots.grid"
        anchors.fill: parent
        anchors.leftMargin: view.inset - view.spacing / 2
        anchors.rightMargin: view.inset - view.spacing / 2
        topMargin: view.inset - view.spacing / 2
        bottomMargin: view.inset - view.spacing / 2
        clip: true
        model: cards
        // A card leaving the view serves the next one coming in.
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // As many columns of at least 260 as fit, each at most 420; the cells hold the gaps.
        readonly property int columns: Math.max(1, Math.floor(width / (260 + view.spacing)))
        cellWidth: Math.min(420 + view.spacing, width / columns)
        cellHeight: 250

        delegate: Item {
            id: cell

            required property string profileID
            required property string name
            required property string previewText
            required property string updatedText
            required property bool isWorking
            required property bool isEnabled
            required property string statusText
            required property string modelText
            required property var profile

            width: grid.cellWidth
            height: grid.cellHeight

            BotCardView {
                id: card
                anchors.fill: parent
                anchors.margins: view.spacing / 2
                appearances: view.server.appearances
                profileID: cell.profileID
                name: cell.name
                previewText: cell.previewText
                updatedText: cell.updatedText
                isWorking: cell.isWorking
                statusText: cell.statusText
                modelText: cell.modelText
                enabled: cell.isEnabled
                onOpenChat: view.model.openBotChat(cell.profileID)
            }

            // Outside the card: the menu opens while the card is disabled too.
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: cardMenu.show(cell)
            }
        }
    }

    // One menu for every card, built with the grid: the right-clicked card's bot fills it.
    Menu {
        id: cardMenu

        // The bot, and the card's cell while it still shows that bot: its state enables "Open Bot
        // Chat". The cell may go, or serve another bot, while the menu is open.
        property string profileID
        property var profile: null
        property Item cell: null
        readonly property bool cardEnabled: cell !== null && cell.profileID === profileID && cell.isEnabled

        function show(cell) {
            cardMenu.profileID = cell.profileID
            cardMenu.profile = cell.profile
            cardMenu.cell = cell
            popup()
        }

        objectName: profileID.length > 0 ? "bot." + profileID + ".menu" : "bots.cardMenu"
        onClosed: cell = null

        PlainMenuItem {
            objectName: cardMenu.objectName + ".open"
            plainText: qsTr("Open Bot Chat")
            enabled: cardMenu.cardEnabled
            onTriggered: view.model.openBotChat(cardMenu.profileID)
        }
        PlainMenuItem {
            objectName: cardMenu.objectName + ".settings"
            plainText: qsTr("Bot settings…")
            icon.source: DesignPalette.symbolSource("gearshape", palette.windowText)
            onTriggered: view.editingProfile = cardMenu.profile
        }
        PlainMenuItem {
            objectName: cardMenu.objectName + ".icon"
            plainText: qsTr("Customize icon…")
            icon.source: DesignPalette.symbolSource("paintpalette", palette.windowText)
            onTriggered: view.editingIcon = cardMenu.profile
        }
    }

    Row {
        objectName: "bots.loading"
        anchors.centerIn: parent
        spacing: 8
        visible: cards.count === 0 && view.server.isLoading
        ProgressSpinner { anchors.verticalCenter: parent.verticalCenter }
        SecondaryLabel { plainText: qsTr("Loading bots…") }
    }
    ContentUnavailable {
        objectName: "bots.empty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 60, 360)
        visible: cards.count === 0 && !view.server.isLoading
        title: qsTr("No bots yet")
        symbol: "bird"
        description: qsTr("Agent profiles from your Voderi server appear here.")
    }

    Loader {
        active: view.editingIcon !== null
        sourceComponent: BotAppearanceEditor {
            profileID: view.editingIcon.profileID
            name: view.editingIcon.name
            store: view.server.appearances
            Component.onCompleted: open()
            onClosed: view.editingIcon = null
        }
    }
    Loader {
        active: view.editingProfile !== null
        sourceComponent: BotSettingsView {
            server: view.server
            profile: view.editingProfile
            Component.onCompleted: open()
            onClosed: view.editingProfile = null
        }
    }

    Loader {
        active: view.creatingBot
        sourceComponent: NewBotView {
            server: view.server
            Component.onCompleted: open()
            onClosed: view.creatingBot = false
        }
    }

    ErrorAlert {
        objectName: "bots.errorAlert"
        target: cards
        property: "workspaceError"
    }
}
