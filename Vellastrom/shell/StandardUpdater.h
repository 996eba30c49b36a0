#pragma once

#include <memory>

class FeedUpdater;

// The application's updater as this build configures it (feed address, signing key, version),
// keeping its preferences in the standard user defaults and its downloads in the user's download
// folder; already started.
std::unique_ptr<FeedUpdater> makeStandardUpdater();
