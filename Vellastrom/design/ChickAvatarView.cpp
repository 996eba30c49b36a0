/*
 * Keeps one avatar value and requests a repaint when it changes, leaving the drawing to
 * ChickAvatarPainter.
 */
#include "design/ChickAvatarView.h"

#include "design/ChickAvatarPainter.h"

#include <QPainter>

ChickAvatarView::ChickAvatarView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ChickAvatarView::setAvatar(const ChickAvatarValue &avatar)
{
    // An equal value causes neither repaint nor signal.
    if (avatar == m_avatar)
        return;
    m_avatar = avatar;
    update();
    Q_EMIT avatarChanged();
}

void ChickAvatarView::paint(QPainter *painter)
{
    ChickAvatarPainter::paint(*painter, m_avatar.avatar, QRectF(0, 0, width(), height()));
}
