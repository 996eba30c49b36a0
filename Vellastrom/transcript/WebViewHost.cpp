/*
 * Builds one child item from a QML file once the host is complete and keeps it at the host's size.
 * The setters only store a value and signal the change, so a source or properties set after
 * completion reach no view that already exists.
 */
#include "transcript/WebViewHost.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

WebViewHost::WebViewHost(QQuickItem *parent)
    : QQuickItem(parent)
{ }

// The view goes first, before whatever its properties point at.
WebViewHost::~WebViewHost()
{
    delete m_view;
}

void WebViewHost::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
}

void WebViewHost::setProperties(const QVariantMap &properties)
{
    if (properties == m_properties)
        return;
    m_properties = properties;
    Q_EMIT propertiesChanged();
}

void WebViewHost::componentComplete()
{
    QQuickItem::componentComplete();
    QQmlEngine *engine = qmlEngine(this);
    if (!engine || m_source.isEmpty())
        return;
    auto *context = new QQmlContext(engine->rootContext(), this);
    QQmlComponent component(engine, m_source);
    QObject *object = component.createWithInitialProperties(m_properties, context);
    auto *view = qobject_cast<QQuickItem *>(object);
    // Creation can yield null or an object that is no visual item; both end here with nothing
    // kept, and deleting null does nothing.
    if (!view) {
        qWarning("Vellastrom: the web view could not be made: %s", qPrintable(component.errorString()));
        delete object;
        delete context;
        return;
    }
    view->setParent(this);
    view->setParentItem(this);
    // Geometry changes that came before m_view was set were skipped, so the current size is given
    // here.
    view->setSize(size());
    m_view = view;
}

void WebViewHost::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_view)
        m_view->setSize(newGeometry.size());
}
