#pragma once

#include <QStringList>

// Every Qt message of a test process and every secret its fixtures handed out, so that the test
// can check at its end that no secret reached a log. Messages still go on to the handler that was
// installed before, so that Qt Test sees them as usual.
namespace SecretLog {

// Starts catching messages; call it from initTestCase().
void start();
// Texts that no message may show: tokens, passwords, tickets, session cookies.
void addSecrets(const QStringList &secrets);
// The caught messages that show a secret; call it from cleanupTestCase().
QStringList leaks();

} // namespace SecretLog
