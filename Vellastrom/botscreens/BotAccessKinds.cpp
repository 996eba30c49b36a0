/*
 * Gives QML the kinds of bot access as maps with a raw value, a translated title and a symbol
 * name.
 */
#include "botscreens/BotAccessKinds.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

QString BotAccessKinds::title(BotCapabilityKind kind)
{
    // The kind's numeric value is the index here and in all(), so both arrays must keep the
    // enumerators' order. The strings are only marked here; translation happens on each call.
    static constexpr std::array<const char *, 3> titles{QT_TRANSLATE_NOOP("BotAccessKinds", "Plugins"),
        QT_TRANSLATE_NOOP("BotAccessKinds", "MCP servers"), QT_TRANSLATE_NOOP("BotAccessKinds", "Skills")};
    return QCoreApplication::translate("BotAccessKinds", titles[std::size_t(kind)]);
}

QVariantList BotAccessKinds::all()
{
    static const std::array<QString, 3> symbols{
        u"puzzlepiece.extension"_s, u"externaldrive.connected.to.line.below"_s, u"sparkles"_s};
    QVariantList list;
    for (const BotCapabilityKind kind : allCases<BotCapabilityKind>()) {
        const auto index = std::size_t(kind);
        list.append(QVariantMap{{u"kind"_s, rawValue(kind)}, {u"title"_s, title(kind)}, {u"symbol"_s, symbols[index]}});
    }
    return list;
}
