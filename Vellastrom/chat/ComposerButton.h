#pragma once

#include <QString>
#include <QVariantMap>

// One action button of the composer's toolbar row.
struct ComposerButton
{
    enum class Action { stop, send };

    QString title;
    QString symbol;
    QString identifier;
    Action action = Action::send;
    // Prominent buttons carry the Ctrl+Return shortcut and follow canSend; Stop is always enabled.
    bool prominent = true;
    QString help;

    // {title, symbol, identifier, action ("stop" or "send"), prominent, help} for the views.
    QVariantMap toVariant() const;

    friend bool operator==(const ComposerButton &, const ComposerButton &) = default;
};
