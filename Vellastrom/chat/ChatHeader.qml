import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The chat screen's toolbar: its title and subtitle, the bot picker of a new chat, and the
// "Conversation options" menu.
ToolBar {
    id: header

    required property Conversation conversation
    property string title
    property string profileName
    property string profileID
    property var model
    property ServerWorkspace server
    // When set, a back button with this name leads the header.
    property string backText

    signal chooseModel()
    signal customizeIcon()
    signal botSettings()
    signal refresh()
    signal back()

    readonly property bool showsBotPicker: conversation.canSwitchBot && model !== null && model !== undefined && server !== null

    objectName: "chat.header"
    topPadding: 6
    bottomPadding: 6
    background: Rectangle {
        color: palette.window
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.1)
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        spacing: 10

        ToolButton {
            objectName: "chat.back"
            visible: header.backText.length > 0
            icon.source: DesignPalette.symbolSource("chevron.left", palette.windowText)
            display: AbstractButton.IconOnly
            text: header.backText
            Accessible.name: text
            onClicked: header.back()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            PlainLabel {
                objectName: "chat.title"
                Layout.fillWidth: true
                plainText: ChatRules.navigationTitle(header.conversation.canSwitchBot, header.profileName, header.title)
                elide: Text.ElideRight
                font.pointSize: Fonts.headline
                font.weight: Font.DemiBold
            }
            SecondaryLabel {
                objectName: "chat.subtitle"
                Layout.fillWidth: true
                text: ChatRules.subtitle(header.profileName, header.conversation.modelName)
                elide: Text.ElideRight
                font.pointSize: Fonts.caption
            }
        }

        PlainToolButton {
            id: botPicker
            objectName: "chat.botPicker"
            visible: header.showsBotPicker
            plainText: header.profileName
            icon.source: DesignPalette.symbolSource("chevron.down", palette.windowText)
            icon.width: 12
            icon.height: 12
            LayoutMirroring.enabled: true
            ToolTip.text: qsTr("Choose bot for this new chat")
            // Not over its own open menu.
            ToolTip.visible: hovered && !botMenu.visible
            ToolTip.delay: 600
            onClicked: botMenu.open()

            Menu {
                id: botMenu
                y: botPicker.height
                Repeater {
                    model: header.showsBotPicker ? header.server.profiles : null
                    delegate: PlainMenuItem {
                        required property string profileID
                        required property string name
                        objectName: "chat.botPicker." + profileID
                        plainText: name
                        icon.source: DesignPalette.symbolSource(
                            profileID === header.profileID ? "checkmark" : "bird", palette.windowText)
                        enabled: !header.conversation.isSwitchingBot && profileID !== header.profileID
                        onTriggered: header.model.switchBot(profileID, header.conversation)
                    }
                }
            }
        }

        ToolButton {
            id: options
            objectName: "chat.options"
            icon.source: DesignPalette.symbolSource("ellipsis", palette.windowText)
            display: AbstractButton.IconOnly
            text: qsTr("Conversation options")
            Accessible.name: text
            onClicked: optionsMenu.open()

            Menu {
                id: optionsMenu
                y: options.height
                PlainMenuItem {
                    objectName: "chat.options.title"
                    plainText: header.title
                    enabled: false
                    font.weight: Font.DemiBold
                }
                MenuItem {
                    objectName: "chat.chooseModel"
                    text: qsTr("Choose model")
                    icon.source: DesignPalette.symbolSource("cpu", palette.windowText)
                    enabled: ChatRules.canChooseModel(header.conversation.isBusy,
                        header.conversation.hasSessionActivity, header.conversation.isLoading)
                    onTriggered: header.chooseModel()
                }
                MenuItem {
                    objectName: "chat.customizeIcon"
                    text: qsTr("Customize bot icon")
                    icon.source: DesignPalette.symbolSource("paintpalette", palette.windowText)
                    onTriggered: header.customizeIcon()
                }
                MenuItem {
                    objectName: "chat.botSettings"
                    visible: header.server !== null
                    height: visible ? implicitHeight : 0
                    text: qsTr("Bot settings")
                    icon.source: DesignPalette.symbolSource("gearshape", palette.windowText)
                    onTriggered: header.botSettings()
                }
                MenuItem {
                    objectName: "chat.refresh"
                    text: qsTr("Refresh conversation")
                    icon.source: DesignPalette.symbolSource("arrow.clockwise", palette.windowText)
                    onTriggered: header.refresh()
                }
            }
        }
    }
}
