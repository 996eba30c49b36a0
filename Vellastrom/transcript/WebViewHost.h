#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>
#include <QtQmlIntegration>

// Makes a web view from a QML file in a context of its own, under the engine's root context, and
// keeps it the host's size. A Loader or Repeater that drops a delegate ends the delegate's context
// at once but deletes its items later; a web view in that context that receives a navigation in
// between asks its engine for the request's wrapper and crashes. A view in its own context keeps
// its engine until the host deletes it.
class WebViewHost : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The QML file of the view, read once when the host is complete.
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // The view's initial (and required) properties; the view names nothing of the host's context.
    Q_PROPERTY(QVariantMap properties READ properties WRITE setProperties NOTIFY propertiesChanged)

public:
    explicit WebViewHost(QQuickItem *parent = nullptr);
    ~WebViewHost() override;

    const QUrl &source() const { return m_source; }
    void setSource(const QUrl &source);
    const QVariantMap &properties() const { return m_properties; }
    void setProperties(const QVariantMap &properties);

Q_SIGNALS:
    void sourceChanged();
    void propertiesChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QUrl m_source;
    QVariantMap m_properties;
    QPointer<QQuickItem> m_view;
};
