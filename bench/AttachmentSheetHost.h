#pragma once

#include "QuickTestSupport.h"
#include "RunTask.h"
#include "attachments/AttachmentSheetModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

// The window of the attachment benches: the preview sheet's model and the presenter that shows
// it, in the application's window at its smallest size, shown on the screen.
struct AttachmentSheetHost
{
    std::unique_ptr<QQuickWindow> window;
    AttachmentSheetModel *sheet = nullptr;

    // Null members, with the reason printed under the bench's name, when the window cannot be made.
    static AttachmentSheetHost open(QQmlEngine &engine, const char *bench)
    {
        QuickTestSupport::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Vellastrom

AppWindow {
    id: window
    width: 840
    height: 560
    visible: true
    AttachmentSheetModel {
        objectName: "bench.sheet"
        id: sheet
    }
    AttachmentPreviewPresenter {
        model: sheet
    }
}
)",
            QUrl(QStringLiteral("qrc:/bench/host.qml")));
        AttachmentSheetHost host;
        host.window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!host.window) {
            std::fprintf(stderr, "%s: %s\n", bench, qPrintable(component.errorString()));
            return host;
        }
        if (!spinUntil([&] { return host.window->isExposed(); })) {
            std::fprintf(stderr, "%s: the window did not show\n", bench);
            host.window.reset();
            return host;
        }
        host.sheet = qobject_cast<AttachmentSheetModel *>(QuickTestSupport::findObject(QStringLiteral("bench.sheet")));
        return host;
    }
};
