import QtQuick
import Vellastrom

// Shows the preview sheet while its model holds an open attachment, made anew for each opening.
// Its own file: a view whose components are bound to their context cannot load the sheet inline
// (a Loader in Qt 6.4 makes it in a context of its own).
Loader {
    id: presenter

    required property AttachmentSheetModel model

    active: model.isOpen
    sourceComponent: AttachmentPreviewSheet {
        model: presenter.model
    }
}
