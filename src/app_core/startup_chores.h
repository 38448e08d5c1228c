#pragma once

#include <filesystem>

namespace app {

// Points the process-wide log at "log.txt" in the per-user "morvalen" folder
// (emptied first when it has grown past 5 MiB) and writes the start line.
// Silent: any failure leaves the log on standard error.
void setupFileLogger();

// Deletes "morvalen-*" work folders in the temporary folder that earlier runs
// left behind and that were last modified more than an hour ago. Silent.
void cleanupOrphanTmp();

// The sweep with the current time given, so that the cut-off can be placed
// exactly; cleanupOrphanTmp passes the clock's reading.
void cleanupOrphanTmpAt(std::filesystem::file_time_type now);

}  // namespace app
