/*
 * Reads the model name and feature flags leniently, keeping the defaults for what it cannot read.
 */
#include "ServerCapabilities.h"

ServerCapabilities ServerCapabilities::fromJson(const JSONValue &json)
{
    ServerCapabilities capabilities;
    // Any string replaces the default name, even an empty one.
    if (const auto model = json[u"model"].string())
        capabilities.model = *model;
    const JSONValue &features = json[u"features"];
    capabilities.sessionResources = features[u"session_resources"].boolValue();
    capabilities.sessionStreaming = features[u"session_chat_streaming"].boolValue();
    capabilities.runStop = features[u"run_stop"].boolValue();
    capabilities.runApproval = features[u"run_approval_response"].boolValue();
    return capabilities;
}
