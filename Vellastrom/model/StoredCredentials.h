#pragma once

#include "model/ServerCredentials.h"

// A connection's credentials as the keyring holds them. Only `stored` carries what the keyring
// holds; the other states carry the empty credentials. An unreadable keyring says nothing about
// the credentials, so it must never pass for a change of account.
struct StoredCredentials
{
    enum class State {
        stored,
        // No item, or an item whose contents are not credentials.
        missing,
        // The keyring could not be read: locked, no keyring service, access denied.
        unreadable,
    };

    ServerCredentials credentials;
    State state = State::missing;
    // Why the keyring could not be read, for the user; empty unless unreadable.
    QString unreadableReason;

    bool isUnreadable() const { return state == State::unreadable; }
};
