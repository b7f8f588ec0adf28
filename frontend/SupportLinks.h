// The web pages behind the three About & Support buttons: set here and nowhere else.
#pragma once

constexpr const char* kProductPageUrl = "https://vantrel.example/orvane";
constexpr const char* kFreePluginsUrl = "https://vantrel.example/free-plugins";
constexpr const char* kSupportPageUrl = "https://vantrel.example/orvane/support";
