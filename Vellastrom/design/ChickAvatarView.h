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

public:
    explicit ChickAvatarView(QQuickItem *parent = nullptr);

    const ChickAvatarValue &avatar() const { return m_avatar; }
    void setAvatar(const ChickAvatarValue &avatar);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void avatarChanged();

private:
    ChickAvatarValue m_avatar;
};
