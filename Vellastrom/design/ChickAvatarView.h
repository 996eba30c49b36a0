#pragma once

#include "design/ChickAvatarValue.h"

#include <QQuickPaintedItem>

// Draws a chick avatar stretched over the whole item. It has no accessible role of its own:
// whoever shows it says what it is.
class ChickAvatarView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChickAvatarValue avatar READ avatar WRITE setAvatar NOTIFY avatarChanged)
    // Above 0, the chick is clipped to a continuous rounded rectangle of that corner radius.
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)

public:
    explicit ChickAvatarView(QQuickItem *parent = nullptr);

    const ChickAvatarValue &avatar() const { return m_avatar; }
    void setAvatar(const ChickAvatarValue &avatar);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void avatarChanged();
    void cornerRadiusChanged();

private:
    ChickAvatarValue m_avatar;
    qreal m_cornerRadius = 0;
};
