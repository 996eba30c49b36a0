#pragma once

// The window of the attachment benches: the preview sheet's model ("bench.sheet") and the
// presenter that shows it, in the application's window at its smallest size.
inline const char *const attachmentSheetHostQml = R"(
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
)";
