#pragma once

// How the application and its notification service meet on the session bus. The bus name is the
// application's desktop entry id: whichever of the two owns it takes the pushes (the application
// while it runs, else the bus starts the service for a push). The application never lets it go to
// another start of itself, so it is also the lock that keeps one application per session.
namespace ApplicationBus {

inline constexpr char name[] = "co.brisvel.Corvanel";
// The application's object, with the interface through which the service hands it a clicked push
// and another start of the application hands it its request.
inline constexpr char path[] = "/co/brisvel/Corvanel";
inline constexpr char pushInterface[] = "co.brisvel.Corvanel.PushActivation";
// OpenPush(ay push, s activationToken): the push's bytes, as they arrived, and the token the
// notification server sent with the click (empty for none). Taken only from the notification
// service installed beside the application, or from the application itself.
inline constexpr char openPushMethod[] = "OpenPush";
// Activate(s activationToken): show the window, with the token the other start was given.
inline constexpr char activateMethod[] = "Activate";
// The environment variable that hands an activation token to a started application.
inline constexpr char activationTokenVariable[] = "XDG_ACTIVATION_TOKEN";
// The application's command-line option that carries a clicked push (base64) when the service
// starts it.
inline constexpr char openPushOption[] = "open-push";
// What a push service shows of the registration.
inline constexpr char pushDescription[] = "Vellastrom";

} // namespace ApplicationBus
