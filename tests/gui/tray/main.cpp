// The tray and menu tests run on a private X server and session bus of their own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "session.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (!guitest::StartSession()) {
        std::fprintf(stderr, "could not start Xvfb and a session bus (xvfb, dbus packages)\n");
        return 1;
    }
    // The icon's X window carries this as its class, which is how the tests find it.
    g_set_prgname("brisel-tray-test");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "GTK could not open the private display\n");
        guitest::StopSession();
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    guitest::StopSession();
    return result;
}
