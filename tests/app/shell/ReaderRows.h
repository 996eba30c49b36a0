#pragma once

#include "QuickTestSupport.h"
#include "RunTask.h"

#include <QCoreApplication>
#include <QQuickItem>

#include <algorithm>

// Scrolls the archived reader's rows from the top until the item is made, and brings it near the
// top: the list makes rows only as they come into sight. False when no row holds it.
inline bool revealReaderRow(const QString &objectName)
{
    using QuickTestSupport::findItem;
    QQuickItem *rows = findItem(QStringLiteral("archive.reader.rows"));
    if (!rows)
        return false;
    auto *content = rows->property("contentItem").value<QQuickItem *>();
    if (!spinUntil([&] { return rows->property("contentHeight").toReal() > 0; }))
        return false;
    rows->setProperty("contentY", rows->property("originY").toReal() - rows->property("topMargin").toReal());
    for (int step = 0; step < 1000; ++step) {
        QCoreApplication::processEvents();
        if (QQuickItem *item = findItem(objectName)) {
            const qreal end = rows->property("originY").toReal() + rows->property("contentHeight").toReal()
                + rows->property("bottomMargin").toReal() - rows->height();
            rows->setProperty("contentY", std::min(item->mapToItem(content, QPointF()).y() - 10, end));
            QCoreApplication::processEvents();
            return QuickTestSupport::isShown(item);
        }
        if (rows->property("atYEnd").toBool())
            return false;
        rows->setProperty("contentY", rows->property("contentY").toReal() + rows->height() / 2);
    }
    return false;
}
