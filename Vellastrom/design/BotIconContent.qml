import Vellastrom

// The inside of a bot icon, drawn to fit the space it is given, without a frame of its own: the
// chick filling it, the symbol in the bot's colour, or the photo covering it (the "photo" symbol
// when there is no readable picture). Set `appearance`; the caller sizes it.
BotIconView {
    dark: DesignPalette.dark
    windowColor: palette.window
    secondaryColor: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
}
