#pragma once

// How the application and its notification service meet on the session bus. The bus name is the
// application's desktop entry id: whichever of the two owns it takes the pushes (the application
// while it runs, else the bus starts the service for a push).
namespace ApplicationBus {

inline constexpr char name[] = "co.brisvel.Corvanel";
// The application's object, with the interface through which the service hands it a clicked push.
inline constexpr char path[] = "/co/brisvel/Corvanel";
inline constexpr char pushInterface[] = "co.brisvel.Corvanel.PushActivation";
// OpenPush(ay push): the push's bytes, as they arrived.
inline constexpr char openPushMethod[] = "OpenPush";
// The application's command-line option that carries a clicked push (base64) when the service
// starts it.
inline constexpr char openPushOption[] = "open-push";
// What a push service shows of the registration.
inline constexpr char pushDescription[] = "Vellastrom";

} // namespace ApplicationBus
