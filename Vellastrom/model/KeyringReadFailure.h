#pragma once

#include <QString>

class KeychainError;

// Why a connection's credentials could not be read, as the sign-in and the connection editor say
// it: the keyring's state (locked, its prompt dismissed, no keyring at all) and what to do, with
// the keyring's own words where it gave some.
QString keyringReadFailure(const KeychainError &error);
