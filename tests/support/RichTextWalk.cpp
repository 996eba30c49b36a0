#include "RichTextWalk.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Text.PlainText and TextEdit.PlainText.
constexpr int plainTextFormat = 0;

QString nameOf(const QQuickItem *item)
{
    QString name = QString::fromLatin1(item->metaObject()->className());
    for (const QQuickItem *named = item; named; named = named->parentItem()) {
        if (!named->objectName().isEmpty())
            return name + u" in "_s + named->objectName();
    }
    return name;
}

class Walk
{
public:
    QStringList found;

    void visit(QObject *object)
    {
        if (!object || m_seen.contains(object))
            return;
        m_seen.insert(object);
        // What a web view holds is the web engine's own.
        if (object->inherits("QQuickWebEngineView"))
            return;
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            check(item);
            for (QQuickItem *child : item->childItems())
                visit(child);
        }
        // A popup's items hang below the window's overlay only while it is open.
        if (object->inherits("QQuickPopup")) {
            auto *content = object->property("contentItem").value<QQuickItem *>();
            while (content && content->parentItem())
                content = content->parentItem();
            visit(content);
            for (const char *part : {"header", "footer", "background"})
                visit(object->property(part).value<QObject *>());
        }
        for (QObject *child : object->children())
            visit(child);
    }

private:
    void check(const QQuickItem *item)
    {
        if (!item->inherits("QQuickText") && !item->inherits("QQuickTextEdit"))
            return;
        const QString text = item->property("text").toString();
        // The seed's own tags: a rich document built safely (reply text) holds "<body" but never
        // a tag of the seed unescaped.
        if (!text.contains(u"<img"_s, Qt::CaseInsensitive) && !text.contains(u"<b>"_s, Qt::CaseInsensitive))
            return;
        if (item->property("textFormat").toInt() == plainTextFormat)
            return;
        found.append(nameOf(item) + u": "_s + text.left(60));
    }

    QSet<QObject *> m_seen;
};

} // namespace

namespace QuickTestSupport {

QStringList richTextItems()
{
    Walk walk;
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (auto *quickWindow = qobject_cast<QQuickWindow *>(window))
            walk.visit(quickWindow->contentItem());
        walk.visit(window);
    }
    return walk.found;
}

} // namespace QuickTestSupport
