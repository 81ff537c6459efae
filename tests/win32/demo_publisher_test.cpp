// The Windows demo build's road from a downloaded installer on: the demo installer that the
// build signs with its demo publisher certificate verifies against the publisher the client is
// built to trust, for the version the demo platform announces, and starts with the upgrade
// switches from the upgrade folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <brisel_trusted_publisher.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/installer.h"
#include "platform/signature.h"
#include "system/environment.h"

namespace {

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (f == nullptr) {
        return bytes;
    }
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
        bytes.append(buffer, n);
    }
    std::fclose(f);
    return bytes;
}

TEST(DemoPublisher, TheDemoInstallerVerifiesAndStartsWithTheUpgradeSwitches) {
    std::wstring downloaded = BRISEL_DEMO_INSTALLER;
    for (wchar_t& c : downloaded) {
        c = c == L'/' ? L'\\' : c;
    }
    std::string version;
    ASSERT_TRUE(
        platform::signature::VerifyFile(downloaded, build_config::kTrustedPublisher, version))
        << build_config::kTrustedPublisher;
    EXPECT_EQ(version, BRISEL_DEMO_INSTALLER_VERSION);

    // Where the client puts it: the upgrade folder, under the installer's name.
    const std::wstring folder =
        GetTempDir() + L"brisel demo 游戏 " + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(MakeDirectories(folder.c_str()));
    const std::wstring installer = folder + L"KopaBriselUpgrade.exe";
    const std::wstring log = folder + L"demo-installer.log";
    ASSERT_TRUE(CopyFileW(downloaded.c_str(), installer.c_str(), FALSE));
    const auto accept = [](const std::string& v) { return v == BRISEL_DEMO_INSTALLER_VERSION; };
    std::string started;
    EXPECT_EQ(platform::installer::StartVerified(installer, build_config::kTrustedPublisher, accept,
                                                 {L"/S", L"/VXUPGRADE"}, &started),
              platform::installer::StartResult::Started);
    EXPECT_EQ(started, BRISEL_DEMO_INSTALLER_VERSION);
    std::string record;
    for (int i = 0; i < 500 && record.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        record = ReadAll(log);
    }
    EXPECT_NE(record.find("args=/S /VXUPGRADE\n"), std::string::npos) << record;
    for (int i = 0; i < 100 && !DeleteFileW(installer.c_str()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // until it has ended
    }
    DeleteFileW(log.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
