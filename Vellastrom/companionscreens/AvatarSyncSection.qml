import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The bot icons' synchronisation with the companion: how it stands, a choice for every bot whose
// icon changed on another device too, and a way to sync now.
SettingsSection {
    id: section

    required property CompanionSettings settings

    header: qsTr("Bot icons")
    footer: qsTr("Chick settings, symbols and photos sync between devices signed in to this Voderi account. Changes made offline stay on this device until they can sync. Conflicting edits need your choice.")

    ActivityRow {
        objectName: "companion.avatarSyncing"
        Layout.fillWidth: true
        visible: section.settings.iconStatus === "syncing"
        text: qsTr("Syncing bot icons…")
    }
    PlainLabel {
        objectName: "companion.avatarSyncError"
        Layout.fillWidth: true
        visible: section.settings.iconStatus === "failed"
        plainText: section.settings.syncError !== null ? section.settings.syncError : ""
        wrapMode: Text.Wrap
        color: SystemColor.named("orange")
    }
    SymbolLabel {
        objectName: "companion.avatarStatus"
        Layout.fillWidth: true
        visible: section.settings.iconStatus === "synced" || section.settings.iconStatus === "pending"
        symbol: section.settings.iconStatus === "synced" ? "checkmark.icloud" : "arrow.triangle.2.circlepath"
        text: section.settings.iconStatus === "synced" ? qsTr("Bot icons are synced") : qsTr("Changes waiting to sync")
    }
    Repeater {
        model: section.settings.iconConflicts

        ColumnLayout {
            id: conflict

            required property var modelData

            Layout.fillWidth: true
            spacing: 8

            // The title quotes the bot's name, already isolated.
            PlainLabel {
                Layout.fillWidth: true
                text: conflict.modelData.title
                wrapMode: Text.Wrap
                font.pointSize: Fonts.headline
                font.weight: Font.DemiBold
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8

                Button {
                    objectName: "companion.avatar.server." + conflict.modelData.profileID
                    text: qsTr("Use server icon")
                    onClicked: section.settings.useServerIcon(conflict.modelData.profileID)
                }
                Button {
                    objectName: "companion.avatar.local." + conflict.modelData.profileID
                    text: qsTr("Keep this device’s icon")
                    onClicked: section.settings.keepLocalIcon(conflict.modelData.profileID)
                }
            }
        }
    }
    SymbolButton {
        objectName: "companion.avatarSync"
        enabled: !section.settings.isSyncing
        text: qsTr("Sync now")
        symbol: "arrow.clockwise"
        onClicked: section.settings.checkConnection()
    }
}
