#pragma once

#include <QGuiApplication>
#include <QPalette>

// A light or dark palette set for the application while it lives, as a desktop that changes its
// colour scheme sets it.
class DesktopPalette
{
public:
    explicit DesktopPalette(bool dark)
        : m_previous(QGuiApplication::palette())
    {
        const QColor text = dark ? QColor(239, 240, 241) : QColor(35, 38, 41);
        const QColor window = dark ? QColor(49, 54, 59) : QColor(239, 240, 241);
        QPalette palette(text, window, window.lighter(130), window.darker(130), window.darker(115), text, Qt::white,
            dark ? QColor(35, 38, 41) : QColor(252, 252, 252), window);
        palette.setColor(QPalette::PlaceholderText, dark ? QColor(161, 169, 177) : QColor(112, 125, 138));
        // Disabled texts fade towards the window, as a desktop's colour scheme has them.
        const QColor faded = dark ? QColor(110, 116, 122) : QColor(160, 164, 168);
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                 QPalette::PlaceholderText, QPalette::HighlightedText})
            palette.setColor(QPalette::Disabled, role, faded);
        QGuiApplication::setPalette(palette);
    }
    ~DesktopPalette() { QGuiApplication::setPalette(m_previous); }
    Q_DISABLE_COPY_MOVE(DesktopPalette)

private:
    QPalette m_previous;
};
