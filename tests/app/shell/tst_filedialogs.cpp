// Every file, picture and colour dialog of the application opens and closes, as Qt's own QML
// dialog (what a desktop without native dialogs gets): the composer's "Photo…" and "Files", the
// icon editor's "Photo…", "Image file" and custom chick colour. Each opens in the Pictures or
// Documents folder, or where the user last chose a file of its kind; the composer's files dialog
// takes several files; the filters are named in words. Where Qt's dialog cannot be made (a module
// it imports is missing) the screen says so and nothing crashes. Names hold markup, shown as text.
#include "DesktopPalette.h"
#include "EditableAppearanceStore.h"
#include "LoopbackListener.h"
#include "MarkupSeed.h"
#include "QuickTestSupport.h"
#include "RichTextWalk.h"
#include "RunTask.h"
#include "conversation/Conversation.h"
#include "defaults/MemoryUserDefaults.h"
#include "design/FileDialogs.h"
#include "model/AgentWorkspace.h"
#include "model/PreviewSamples.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLibraryInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace Qt::StringLiterals;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;

namespace {

const QUuid connectionID(u"{5B0C2E7A-91D4-4F3B-8C66-2A7E19D0B4F1}"_s);

// How a row reaches its dialog: the screen, the controls clicked once to get there, the controls
// that open it, the dialog.
struct Route
{
    QString screen;
    QStringList setup;
    QStringList open;
    QString dialog;
};

// Brings an item inside a scrolled form into view, so that a click at its centre reaches it.
void reveal(QQuickItem *item)
{
    QVERIFY(QQuickTest::qWaitForPolish(item->window()));
    for (QQuickItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (!parent->inherits("QQuickFlickable"))
            continue;
        auto *content = parent->property("contentItem").value<QQuickItem *>();
        const qreal top = item->mapToItem(content, QPointF()).y();
        const qreal room = parent->property("contentHeight").toReal() - parent->height();
        parent->setProperty("contentY", std::clamp(top - 40.0, 0.0, std::max(room, 0.0)));
        break;
    }
    QVERIFY(QQuickTest::qWaitForPolish(item->window()));
}

void press(const QString &objectName)
{
    QVERIFY2(spinUntil([&] { return isShown(objectName); }), qPrintable(objectName));
    QQuickItem *item = findItem(objectName);
    reveal(item);
    QuickTestSupport::click(item);
}

// The first item under the root, the root too, that is of that class.
QQuickItem *firstOf(QQuickItem *root, const char *className)
{
    if (root->inherits(className))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = firstOf(child, className))
            return found;
    }
    return nullptr;
}

// The text item under the root that shows exactly that text.
QQuickItem *showing(QQuickItem *root, const QString &text)
{
    if (root->inherits("QQuickText") && root->property("text").toString() == text)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = showing(child, text))
            return found;
    }
    return nullptr;
}

// The import folders of Qt's QML modules, less one module: a machine where it is not installed.
QString importsWithout(const QTemporaryDir &scratch, const QString &missing)
{
    const QDir installed(QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
    const QString root = scratch.filePath(u"qml"_s);
    QDir().mkpath(root);
    // Every module below the installed folder is linked but the missing one and its parents.
    std::function<bool(const QString &)> mirror = [&](const QString &relative) {
        for (const QString &name :
            QDir(installed.filePath(relative)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString path = relative.isEmpty() ? name : relative + u'/' + name;
            if (path == missing)
                continue;
            if (missing.startsWith(path + u'/')) {
                if (!QDir(root).mkpath(path) || !mirror(path))
                    return false;
            } else if (!QFile::link(installed.filePath(path), QDir(root).filePath(path))) {
                return false;
            }
        }
        return true;
    };
    return mirror(QString()) ? root : QString();
}

} // namespace

class FileDialogsTest : public QObject
{
    Q_OBJECT

private:
    // Names hold markup that points here; nothing may reach it.
    LoopbackListener m_listener;
    MarkupSeed m_markup{m_listener.url()};
    QTemporaryDir m_folder;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<BotAppearanceStore> m_store;
    std::unique_ptr<AgentWorkspace> m_workspace;
    std::unique_ptr<QObject> m_window;

    Conversation *conversation() const
    {
        return m_workspace->existingConversation(PreviewSamples::chats(m_workspace->profile()).constFirst().id);
    }

    // The screen ("composer" or "editor") in an application window, shown.
    void show(const QString &screen)
    {
        QQmlComponent component(m_engine.get());
        component.setData(uR"(
            import QtQuick
            import QtQuick.Controls
            import Vellastrom
            AppWindow {
                id: window
                required property Conversation conversation
                required property BotAppearanceStore store
                required property string name
                width: 840; height: 900; visible: true
                ChatComposerView {
                    visible: %1
                    anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
                    conversation: window.conversation
                    profileName: window.name
                    attachments: window.conversation.attachments
                    modelName: window.name
                }
                ErrorAlert { target: window.conversation }
                BotAppearanceEditor {
                    objectName: "editorSheet"
                    store: window.store
                    profileID: "coder"
                    name: window.name
                    Component.onCompleted: if (!%1) open()
                }
            })"_s.arg(screen == u"composer"_s ? u"true"_s : u"false"_s)
                              .toUtf8(),
            QUrl(u"qrc:/FileDialogsTest.qml"_s));
        m_window.reset(component.createWithInitialProperties({{u"conversation"_s, QVariant::fromValue(conversation())},
            {u"store"_s, QVariant::fromValue(m_store.get())}, {u"name"_s, m_markup.text(u"bot name"_s)}}));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(m_window.get())));
    }

    void reach(const Route &route)
    {
        show(route.screen);
        for (const QString &control : route.setup)
            press(control);
        // The composer's controls wait for its chat to load: a click before that is lost.
        const QString first = route.open.first();
        QVERIFY2(spinUntil([&] { return isShown(first) && findItem(first)->isEnabled(); }), qPrintable(first));
        openDialog(route);
    }

    static void openDialog(const Route &route)
    {
        for (const QString &control : route.open)
            press(control);
    }

    // What the screen told instead of opening a dialog.
    QString told() const
    {
        const QQuickItem *error = findItem(u"botIcon.error"_s);
        return conversation()->error().value_or(error ? error->property("text").toString() : QString());
    }

    static bool isOpen(const QString &dialog)
    {
        return findObject(dialog) && findObject(dialog)->property("visible").toBool();
    }

    static void routes()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("place");
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QTest::newRow("composer: Photo…")
            << Route{u"composer"_s, {}, {u"chat.attach"_s, u"attachment.photos"_s}, u"attachment.photosDialog"_s}
            << QStringList{u"Images"_s} << pictures;
        QTest::newRow("composer: Files") << Route{u"composer"_s, {}, {u"chat.attach"_s, u"attachment.files"_s},
            u"attachment.filesDialog"_s} << QStringList{u"All files"_s}
                                         << documents;
        QTest::newRow("icon editor: Photo…")
            << Route{u"editor"_s, {u"botIcon.style.photo"_s}, {u"botIcon.photo"_s}, u"botIcon.photoDialog"_s}
            << QStringList{u"Images"_s} << pictures;
        QTest::newRow("icon editor: Image file")
            << Route{u"editor"_s, {u"botIcon.style.photo"_s}, {u"botIcon.imageFile"_s}, u"botIcon.imageFileDialog"_s}
            << QStringList{u"Images"_s, u"All files"_s} << pictures;
        QTest::newRow("icon editor: custom colour")
            << Route{u"editor"_s, {}, {u"chick.color.body.custom"_s}, u"chick.color.body.dialog"_s} << QStringList()
            << QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(u"Fusion"_s);
        // Qt's own dialog whatever the desktop offers: the one that needs the modules.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    }

    void init()
    {
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
        m_engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*m_engine);
        m_store = std::make_unique<EditableAppearanceStore>(
            connectionID, m_folder.path(), std::make_shared<MemoryUserDefaults>(), false);
        m_workspace.reset(
            AgentWorkspace::preview(AgentProfile(u"coder"_s, m_markup.text(u"bot name"_s), std::nullopt)));
    }

    void cleanup()
    {
        QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
        m_window.reset();
        m_engine.reset();
        m_workspace.reset();
        m_store.reset();
        drainEvents();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
        QCOMPARE(m_listener.requests(), QStringList());
    }

    // First: a module, once loaded, stays loaded for the whole process.
    void aMissingModuleIsTold_data() { routes(); }
    void aMissingModuleIsTold()
    {
        QFETCH(Route, route);
        QTemporaryDir scratch;
        const QString imports = importsWithout(scratch, u"Qt/labs/folderlistmodel"_s);
        QVERIFY(!imports.isEmpty());
        QStringList paths = m_engine->importPathList();
        paths.replace(paths.indexOf(QLibraryInfo::path(QLibraryInfo::QmlImportsPath)), imports);
        m_engine->setImportPathList(paths);
        reach(route);
        if (route.dialog.startsWith(u"chick.color"_s)) {
            // The colour dialog needs nothing of it: it opens.
            QVERIFY(spinUntil([&] { return isOpen(route.dialog); }));
            QVERIFY(QMetaObject::invokeMethod(findObject(route.dialog), "reject"));
            return;
        }
        const QString message = route.screen == u"composer"_s ? u"errorAlert.message"_s : u"botIcon.error"_s;
        QVERIFY(spinUntil([&] { return isShown(message); }));
        const QString text
            = findItem(message)->property(route.screen == u"composer"_s ? "plainText" : "text").toString();
        QVERIFY2(text.startsWith(u"The dialog could not be opened: "_s), qPrintable(text));
        QVERIFY2(text.contains(u"Qt.labs.folderlistmodel"_s), qPrintable(text));
        if (QObject *dialog = findObject(route.dialog))
            QVERIFY(!dialog->property("visible").toBool());
    }

    // Qt's own dialog in the window's palette, light or dark: the file clicked is readable on its
    // highlighted row, and the filter box shows its filter whole.
    void theDialogReadsWell_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("dark");
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        for (const bool dark : {false, true}) {
            const char *palette = dark ? "dark" : "light";
            QTest::addRow("composer: Photo…, %s", palette)
                << Route{u"composer"_s, {}, {u"chat.attach"_s, u"attachment.photos"_s}, u"attachment.photosDialog"_s}
                << u"Images"_s << pictures << dark;
            QTest::addRow("composer: Files, %s", palette)
                << Route{u"composer"_s, {}, {u"chat.attach"_s, u"attachment.files"_s}, u"attachment.filesDialog"_s}
                << u"All files"_s << documents << dark;
            QTest::addRow("icon editor: Image file, %s", palette) << Route{u"editor"_s, {u"botIcon.style.photo"_s},
                {u"botIcon.imageFile"_s}, u"botIcon.imageFileDialog"_s}
                                                                  << u"Images"_s << pictures << dark;
        }
    }

    void theDialogReadsWell()
    {
        QFETCH(Route, route);
        QFETCH(QString, filter);
        QFETCH(QString, place);
        QFETCH(bool, dark);
        const DesktopPalette desktop(dark);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        for (const QString &name : {u"holiday.png"_s, u"notes.png"_s})
            QVERIFY(picture.save(QDir(place).filePath(name)));
        reach(route);
        QVERIFY2(spinUntil([&] { return isOpen(route.dialog); }), qPrintable(told()));
        QQuickItem *files = nullptr;
        QVERIFY(spinUntil([&] {
            files = findItem(u"fileDialogListView"_s);
            return files && files->property("count").toInt() == 2;
        }));
        QQuickItem *notes = nullptr;
        QVERIFY(spinUntil([&] {
            notes = showing(files, u"notes.png"_s);
            return notes && isShown(notes);
        }));
        QuickTestSupport::click(notes);
        QQuickItem *row = files->property("currentItem").value<QQuickItem *>();
        QVERIFY(spinUntil([&] {
            row = files->property("currentItem").value<QQuickItem *>();
            return row && row->property("highlighted").toBool() && row->property("fileName") == u"notes.png"_s;
        }));
        const QColor text = showing(row, u"notes.png"_s)->property("color").value<QColor>();
        const QColor background = row->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        QVERIFY2(qAbs(text.lightnessF() - background.lightnessF()) >= 0.4,
            qPrintable(text.name() + u" on "_s + background.name()));

        QQuickItem *dialogItem = files;
        while (dialogItem->parentItem() && !dialogItem->parentItem()->inherits("QQuickOverlay"))
            dialogItem = dialogItem->parentItem();
        QQuickItem *box = firstOf(dialogItem, "QQuickComboBox");
        QVERIFY(box);
        QCOMPARE(box->property("displayText").toString(), filter);
        auto *shown = box->property("contentItem").value<QQuickItem *>();
        QVERIFY(shown->implicitWidth() <= shown->width());
        QVERIFY(QMetaObject::invokeMethod(findObject(route.dialog), "reject"));
        QVERIFY(spinUntil([&] { return !isOpen(route.dialog); }));
    }

    void eachDialogOpensAndCloses_data() { routes(); }
    void eachDialogOpensAndCloses()
    {
        QFETCH(Route, route);
        QFETCH(QStringList, filters);
        QFETCH(QString, place);
        reach(route);
        QVERIFY2(spinUntil([&] { return isOpen(route.dialog); }), qPrintable(told()));
        QObject *dialog = findObject(route.dialog);
        QStringList named;
        for (const QString &filter : dialog->property("nameFilters").toStringList())
            named.append(filter.section(u" ("_s, 0, 0));
        QCOMPARE(named, filters);
        if (place.isEmpty()) {
            QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
            QVERIFY(spinUntil([&] { return !isOpen(route.dialog); }));
            openDialog(route);
            QVERIFY(spinUntil([&] { return isOpen(route.dialog); }));
            QVERIFY(QMetaObject::invokeMethod(findObject(route.dialog), "reject"));
            return;
        }
        QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(place));
        // Only the composer's files come several at a time.
        QCOMPARE(dialog->property("fileMode").toInt() == 1, route.dialog == u"attachment.filesDialog"_s);

        // A file chosen elsewhere: the dialog opens there next time.
        QTemporaryDir elsewhere;
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString file = elsewhere.filePath(u"picture.png"_s);
        QVERIFY(picture.save(file));
        QVERIFY(dialog->setProperty("selectedFile", QUrl::fromLocalFile(file)));
        QCOMPARE(dialog->property("selectedFiles").value<QList<QUrl>>(), QList<QUrl>{QUrl::fromLocalFile(file)});
        // What the dialog tells when the user chose that file (its own list shows only real
        // folders).
        QVERIFY(QMetaObject::invokeMethod(dialog, "accepted"));
        if (isOpen(route.dialog))
            QVERIFY(QMetaObject::invokeMethod(findObject(route.dialog), "reject"));
        QVERIFY(spinUntil([&] { return !isOpen(route.dialog); }));
        if (route.screen == u"composer"_s) {
            // The composer goes on to import the file, its controls held meanwhile: the folder its
            // next dialog opens in is the one remembered.
            const auto kind = route.dialog == u"attachment.filesDialog"_s ? FileDialogs::Place::Documents
                                                                          : FileDialogs::Place::Pictures;
            QCOMPARE(FileDialogs::folder(kind), QUrl::fromLocalFile(elsewhere.path()));
            return;
        }
        openDialog(route);
        QVERIFY(spinUntil([&] { return isOpen(route.dialog); }));
        QCOMPARE(findObject(route.dialog)->property("currentFolder").toUrl(), QUrl::fromLocalFile(elsewhere.path()));
        QVERIFY(QMetaObject::invokeMethod(findObject(route.dialog), "reject"));
        QVERIFY(spinUntil([&] { return !isOpen(route.dialog); }));
    }

    // The picture filter names only types this build reads.
    void imagesAreReadable()
    {
        const QString filter = FileDialogs::imageFilters().constFirst();
        QVERIFY2(filter.startsWith(u"Images (*.png *.jpg *.jpeg"_s), qPrintable(filter));
        const QList<QByteArray> readable = QImageReader::supportedImageFormats();
        for (const QString &pattern : filter.section(u'(', 1).chopped(1).split(u' '))
            QVERIFY2(readable.contains(pattern.mid(2).toLatin1()), qPrintable(pattern));
    }
};

Q_DECLARE_METATYPE(Route)

QTEST_MAIN(FileDialogsTest)
#include "tst_filedialogs.moc"
