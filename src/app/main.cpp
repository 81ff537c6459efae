// Entry point of the client.
#include <clocale>

#include "app/global_module.h"
#include "app/run_mode.h"
#include "util/environment.h"

namespace {
// Constructed during static start-up, before main: reads the settings, advances the run
// counter and composes the login page address.
CGlobalModule g_module;
}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    switch (ChooseRunMode(GetWholeCommandLine())) {
        case RunMode::Setup:
        case RunMode::Uninstall:
        case RunMode::ShowDesktop:
        case RunMode::Normal:
            break;
    }
    return 0;
}
