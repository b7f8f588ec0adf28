/*
 * Formats a failure for the user: the product name, the version, the message and a pointer to the
 * error log. The text is copied into the host's return buffer, and the host's display flag is set.
 * ReportErrorCode adds both codes and then goes through ReportError.
 */
#include "ErrorReport.h"

#include <algorithm>
#include <cstring>

#include "Version.h"

void ReportError(const std::string& message, PF_OutData* out_data, bool display) {
    const std::string text = std::string(kProductName) + " " + kVersionText + ": " + message +
                             "\nCheck About & Support -> Open Error Log";
    if (!display || out_data == nullptr) {
        return;
    }
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    // One byte is kept for the terminator, so a longer text is cut rather than refused.
    const size_t n = std::min<size_t>(text.size(), sizeof(out_data->return_msg) - 1);
    std::memcpy(out_data->return_msg, text.data(), n);
    out_data->return_msg[n] = '\0';
}

void ReportErrorCode(const std::string& message, PF_OutData* out_data, PF_Err err, PF_Err err2,
                     bool display) {
    if (err == PF_Interrupt_CANCEL && err2 == 0) {
        return;
    }
    ReportError(message + " err " + std::to_string(err) + " err2 " + std::to_string(err2), out_data,
                display);
}
