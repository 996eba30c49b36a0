#pragma once

#include "design/ChickAvatarValue.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the icon editor offers, in the order it shows it ("BotIconChoices.presets" in QML): the
// icon styles, the chick presets and the choices of each chick field as {key, text} (key: the raw
// value), the palette as {rgb, name, whiteCheckmark}, the bot symbols as {name, label} (label:
// the symbol in words) and the symbol colours as {name}.
class BotIconChoices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList styles READ styles CONSTANT)
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    Q_PROPERTY(QVariantList shells READ shells CONSTANT)
    Q_PROPERTY(QVariantList expressions READ expressions CONSTANT)
    Q_PROPERTY(QVariantList beaks READ beaks CONSTANT)
    Q_PROPERTY(QVariantList accessories READ accessories CONSTANT)
    Q_PROPERTY(QVariantList backdrops READ backdrops CONSTANT)
    Q_PROPERTY(QVariantList palette READ palette CONSTANT)
    Q_PROPERTY(QVariantList symbols READ symbols CONSTANT)
    Q_PROPERTY(QVariantList colors READ colors CONSTANT)

public:
    using QObject::QObject;

    static QVariantList styles();
    static QVariantList presets();
    static QVariantList shells();
    static QVariantList expressions();
    static QVariantList beaks();
    static QVariantList accessories();
    static QVariantList backdrops();
    static QVariantList palette();
    static QVariantList symbols();
    static QVariantList colors();
    // The preset's chick, by its raw value (the classic chick for another text).
    Q_INVOKABLE static ChickAvatarValue presetAvatar(const QString &preset);
};
