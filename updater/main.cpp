// QelmarUpdater.exe: prints nothing, reports by exit code and the optional --log.
#include <windows.h>

#include "updater/updater_core.h"

int main()
{
    qelmar::updater::Timing timing;
#ifdef QELMAR_UPDATER_TEST_PAUSE_MS
    // Test build only: a shorter pause between move attempts, same number of attempts.
    timing.retryPauseMs = QELMAR_UPDATER_TEST_PAUSE_MS;
#endif
    return qelmar::updater::UpdaterMain(GetCommandLineW(), timing);
}
