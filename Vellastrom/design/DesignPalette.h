#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The design system's view of the system palette: whether it is dark, the named colours in it,
// and the address of a tinted symbol icon. Follows palette changes while the application runs.
class DesignPalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)

public:
    explicit DesignPalette(QObject *parent = nullptr);

    bool isDark() const { return m_dark; }

    Q_INVOKABLE QColor namedColor(const QString &name, bool dark) const;
    // "image://symbol/<name>/<colour>" for an Image or a control's icon.
    Q_INVOKABLE QString symbolSource(const QString &name, const QColor &color) const;
    // The edge of a sheet whose window and text have these colours: the text mixed into the
    // window, opaque, so that it shows against the sheet and against the dimmed window behind it.
    Q_INVOKABLE static QColor sheetEdge(const QColor &window, const QColor &text);
    // What lies over a window behind a modal sheet.
    Q_INVOKABLE static QColor sheetDimming(bool dark);

Q_SIGNALS:
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readPalette();

    bool m_dark = false;
};
