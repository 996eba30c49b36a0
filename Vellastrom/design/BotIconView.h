#pragma once

#include "design/BotAppearanceValue.h"
#include "design/BotIconPainter.h"
#include "design/BotPhotoDecoder.h"

#include <QQuickPaintedItem>

// Draws a bot icon: its content over the whole item, or framed as an avatar whose square lies
// `overhang` inside the item on every side (room for the working dot's rim). The views that wrap
// it give it the palette's colours.
class BotIconView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(BotAppearanceValue appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(bool framed READ isFramed WRITE setFramed NOTIFY framedChanged)
    Q_PROPERTY(bool isWorking READ isWorking WRITE setWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(bool mirrored READ isMirrored WRITE setMirrored NOTIFY mirroredChanged)
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY colorsChanged)
    Q_PROPERTY(QColor windowColor READ windowColor WRITE setWindowColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor WRITE setSecondaryColor NOTIFY colorsChanged)
    Q_PROPERTY(qreal overhang READ overhang CONSTANT)
    // What is drawn inside: "chick", "symbol", "photo", "photoSymbol" or "nothing" (while a
    // picture is decoded).
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)

public:
    explicit BotIconView(QQuickItem *parent = nullptr);

    const BotAppearanceValue &appearance() const { return m_appearance; }
    void setAppearance(const BotAppearanceValue &appearance);
    bool isFramed() const { return m_framed; }
    void setFramed(bool framed);
    bool isWorking() const { return m_working; }
    void setWorking(bool working);
    bool isMirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);
    bool isDark() const { return m_colors.dark; }
    void setDark(bool dark);
    const QColor &windowColor() const { return m_colors.window; }
    void setWindowColor(const QColor &color);
    const QColor &secondaryColor() const { return m_colors.secondary; }
    void setSecondaryColor(const QColor &color);
    static qreal overhang();
    QString content() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void appearanceChanged();
    void framedChanged();
    void isWorkingChanged();
    void mirroredChanged();
    void colorsChanged();
    void contentChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    // Where the content goes: the whole item, or the avatar's square.
    QRectF contentFrame() const;
    void decodePhoto();
    void showContent();

    BotAppearanceValue m_appearance;
    bool m_framed = false;
    bool m_working = false;
    bool m_mirrored = false;
    BotIconPainter::Colors m_colors;
    BotPhotoDecoder m_photo;
    BotIconPainter::Content m_content = BotIconPainter::Content::symbol;
};
