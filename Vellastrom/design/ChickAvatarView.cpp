#include "design/ChickAvatarView.h"

#include "design/ChickAvatarPainter.h"
#include "design/ContinuousRoundedRect.h"
#include "design/SmoothClip.h"

#include <QPainter>

ChickAvatarView::ChickAvatarView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ChickAvatarView::setAvatar(const ChickAvatarValue &avatar)
{
    if (avatar == m_avatar)
        return;
    m_avatar = avatar;
    update();
    Q_EMIT avatarChanged();
}

void ChickAvatarView::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_cornerRadius))
        return;
    m_cornerRadius = radius;
    update();
    Q_EMIT cornerRadiusChanged();
}

void ChickAvatarView::paint(QPainter *painter)
{
    const QRectF frame(0, 0, width(), height());
    if (m_cornerRadius <= 0) {
        ChickAvatarPainter::paint(*painter, m_avatar.avatar, frame);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    SmoothClip::paint(*painter, ContinuousRoundedRect::path(frame, m_cornerRadius),
        [&](QPainter &clipped) { ChickAvatarPainter::paint(clipped, m_avatar.avatar, frame); });
}
