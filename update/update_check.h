// The update check that every plug-in module runs once per process.
#pragma once

namespace qelmar {

// Call from the processor's and the controller's initialize, after the base initialize
// succeeded and the buses or parameters exist. Returns at once; the first call in the
// module starts one background check, later calls do nothing. Null texts count as "".
void StartUpdateCheck(const char* id, const char* name, const char* version);

}  // namespace qelmar
