#pragma once

#include <QUuid>
#include <QVariantMap>

// A screen action a slash command asks for. Each request carries a new id, so that two requests
// in a row are two values.
struct CommandAction
{
    enum class Kind { newChat, modelPicker };

    Kind kind = Kind::newChat;
    QUuid id;

    static CommandAction newChat() { return {Kind::newChat, QUuid::createUuid()}; }
    static CommandAction modelPicker() { return {Kind::modelPicker, QUuid::createUuid()}; }

    // {kind ("newChat" or "modelPicker"), id} for the views.
    QVariantMap toVariant() const;

    friend bool operator==(const CommandAction &, const CommandAction &) = default;
};
