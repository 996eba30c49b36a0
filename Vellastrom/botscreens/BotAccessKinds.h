#pragma once

#include "api/BotCapabilityKind.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The kinds of access a bot has on its server, as the bot settings list them
// ("BotAccessKinds.all" in QML): {kind (the raw value), title, symbol}, plugins first, then MCP
// servers and skills.
class BotAccessKinds : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList all READ all CONSTANT)

public:
    using QObject::QObject;

    static QVariantList all();
    // "Plugins", "MCP servers" or "Skills".
    static QString title(BotCapabilityKind kind);
};
