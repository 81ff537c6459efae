// Without a display the desktop's window system is not installed: the program ends instead
// (the silent runs use the message-only system, tested with the application).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window.h"
#include "platform/window_backend.h"

namespace {

TEST(NoDisplay, TheDesktopWindowSystemIsNotInstalled) {
    IWindowSystem* before = &WindowSystem();
    for (const char* display : {"", ":4242"}) {
        SCOPED_TRACE(display);
        if (*display) {
            setenv("DISPLAY", display, 1);
        } else {
            unsetenv("DISPLAY");
        }
        EXPECT_FALSE(platform::window::InstallDesktopWindowSystem());
        EXPECT_EQ(&WindowSystem(), before);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
