// The text shown to the user through the host when a step fails.
#pragma once

#include <string>

#include "sdk/HostSDK.h"

// Writes "Orvane 1.0.2: <message>" and the hint to the error log into the host's message buffer
// and asks the host to show it; with `display` false nothing is written.
void ReportError(const std::string& message, PF_OutData* out_data, bool display);

// As ReportError, with " err <err> err2 <err2>" after the message. A plain cancel (517 with no
// second code) is the user's own doing and is never reported.
void ReportErrorCode(const std::string& message, PF_OutData* out_data, PF_Err err, PF_Err err2,
                     bool display);
