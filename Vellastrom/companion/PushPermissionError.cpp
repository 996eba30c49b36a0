/*
 * Gives the error its translatable message, which tells the user what to change.
 */
#include "companion/PushPermissionError.h"

#include <QCoreApplication>

PushPermissionError::PushPermissionError()
    : Error(QCoreApplication::translate("PushPermissionError",
        "Allow notifications for Vellastrom in your device’s notification settings, then try again."))
{ }
