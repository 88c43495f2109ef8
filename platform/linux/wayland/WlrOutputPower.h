#pragma once

// Display sleep on a wlroots compositor (zwlr_output_power_manager_v1):
// every output of the session turned off. Main thread only.
namespace WlrOutputPower {

bool isOffered();
// False where the protocol is not offered or an output refused.
bool sleepAll();

} // namespace WlrOutputPower
