// The Windows signature and installer ports: an installer whose Authenticode signature chains
// to a trusted root and whose signer is the trusted publisher verifies, with its FileVersion as
// the signed version; every other signer, setting and damage is refused; and the installer
// start runs the very file it verified, with its switches, while nobody can change that file
// or its folders.
#include <windows.h>

#include <gtest/gtest.h>
#include <wincrypt.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef BRISEL_DEMO_INSTALLER
#include <brisel_trusted_publisher.h>
#endif

#include "platform/installer.h"
#include "platform/signature.h"
#include "platform/win32/installer_paths.h"
#include "stand_in_report.h"
#include "system/environment.h"
#include "test_files.h"
#include "util/text.h"

namespace {

namespace installer = platform::installer;
namespace signature = platform::signature;
using installer::StartResult;

// The folder of this test program: the signed fixture and the stand-in program are built there.
std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Paths go to the whole-file helpers as UTF-8.
std::string ReadBytes(const std::wstring& path) {
    return test_files::ReadBytes(WideToUtf8(path));
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    return test_files::WriteBytes(WideToUtf8(path), bytes);
}

// A symbolic link to a file, where this user may make one: true only when the link exists as a
// reparse point (Wine 8 reports success and makes nothing).
bool MakeFileLink(const std::wstring& link, const std::wstring& target) {
    const DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), unprivileged) &&
        !CreateSymbolicLinkW(link.c_str(), target.c_str(), 0)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A folder of its own under the temporary folder, with a space and Chinese characters as the
// user's folders have them; removed with everything in it.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& name)
        : path_(GetTempDir() + L"brisel " + name + L" 游戏 " +
                std::to_wstring(GetCurrentProcessId()) + L"\\") {
        MakeDirectories(path_.c_str());
    }
    ~TempFolder() { Remove(path_); }
    const std::wstring& Path() const { return path_; }

private:
    static void Remove(const std::wstring& folder) {
        WIN32_FIND_DATAW found{};
        const HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") {
                    continue;
                }
                const std::wstring path = folder + name;
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                    (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                    Remove(path + L"\\");
                } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                    RemoveDirectoryW(path.c_str());
                } else {
                    DeleteFileW(path.c_str());
                }
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring path_;
};

// ---- Installers signed with Authenticode at build time (tests/win32/CMakeLists.txt) ----

std::wstring Fixture(const std::wstring& name) {
    return OwnFolder() + L"authenticode\\" + name + L".exe";
}

std::string ReadSetting(const std::wstring& folder, int n) {
    return ReadBytes(OwnFolder() + L"authenticode\\" + folder + L"\\publisher" +
                     std::to_wstring(n) + L".setting");
}

// The trusted publisher setting of the tests: the first publisher of the trusted test root.
std::string TrustedSetting() {
    return ReadSetting(L"trusted", 1);
}

// The test root (and the demo build's root) in the machine's root store, where this user may
// put them there without a question: on Windows an administrator adds them through the store
// for the length of the program (Windows asks the user before a root joins the user's own
// store); under Wine the store's additions do not reach its chains, so the roots are written
// where Wine keeps the machine's roots, the registry, before the first chain of the process is
// built, and stay in the test prefix.
class TestRoot : public testing::Environment {
public:
    void SetUp() override {
        std::vector<std::wstring> roots = {OwnFolder() + L"authenticode\\trusted\\root.der"};
#ifdef BRISEL_DEMO_ROOT
        roots.push_back(BRISEL_DEMO_ROOT);  // the demo build's own (demo_publisher_test.cpp)
#endif
        installed_ = true;
        for (const std::wstring& root : roots) {
            const std::string der = ReadBytes(root);
            installed_ =
                installed_ && !der.empty() && (UnderWine() ? WriteToRegistry(der) : Add(der));
        }
    }
    void TearDown() override {
        // Under Wine the roots stay in the test prefix: the test programs run side by side,
        // and one that removed them would take them from the others.
        for (PCCERT_CONTEXT root : added_) {
            CertDeleteCertificateFromStore(root);  // frees the context too
        }
        added_.clear();
        if (store_ != nullptr) {
            CertCloseStore(store_, 0);
        }
    }
    static bool Installed() {
        return installed_;
    }

private:
    bool Add(const std::string& der) {
        if (store_ == nullptr) {
            store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE,
                                   L"Root");
        }
        PCCERT_CONTEXT added = nullptr;
        if (store_ == nullptr ||
            !CertAddEncodedCertificateToStore(
                store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &added)) {
            return false;
        }
        added_.push_back(added);
        return true;
    }

    // The registry store's form: the key named by the SHA-1 thumbprint, its value "Blob" the
    // certificate as a property (CERT_CERT_PROP_ID, 1, length, the encoded certificate).
    bool WriteToRegistry(const std::string& der) {
        BYTE sha1[20];
        DWORD size = sizeof(sha1);
        if (!CryptHashCertificate(0, CALG_SHA1, 0, reinterpret_cast<const BYTE*>(der.data()),
                                  static_cast<DWORD>(der.size()), sha1, &size)) {
            return false;
        }
        std::wstring name;
        for (const BYTE b : sha1) {
            const wchar_t* digits = L"0123456789ABCDEF";
            name += digits[b >> 4];
            name += digits[b & 15];
        }
        const std::wstring key =
            L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + name;
        std::string blob(12, '\0');
        const uint32_t header[3] = {32 /* CERT_CERT_PROP_ID */, 1,
                                    static_cast<uint32_t>(der.size())};
        std::memcpy(blob.data(), header, sizeof(header));
        blob += der;
        return RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Blob", REG_BINARY, blob.data(),
                               static_cast<DWORD>(blob.size())) == ERROR_SUCCESS;
    }

    HCERTSTORE store_ = nullptr;
    std::vector<PCCERT_CONTEXT> added_;
    static inline bool installed_ = false;
};

[[maybe_unused]] testing::Environment* const kTestRoot =
    testing::AddGlobalTestEnvironment(new TestRoot);

#define REQUIRE_TEST_ROOT()                                                                   \
    if (!TestRoot::Installed()) {                                                             \
        GTEST_SKIP() << "the test root could not join the machine's root store (on Windows: " \
                        "an administrator, or certutil -addstore Root root.der)";             \
    }

// Where the UTF-16 text of s first is in bytes, or npos.
std::size_t FindWide(const std::string& bytes, const std::string& ascii) {
    std::string wide;
    for (char c : ascii) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    return bytes.find(wide);
}

TEST(WindowsSignature, AFileSignedByTheTrustedPublisherVerifiesWithItsFileVersion) {
    REQUIRE_TEST_ROOT();
    const std::string setting = TrustedSetting();
    ASSERT_GT(setting.size(), 65u);
    std::string lower = setting;
    for (std::size_t i = 0; i < 64; ++i) {
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    }
    const struct {
        const wchar_t* fixture;
        std::string setting;
        const char* version;
    } cases[] = {
        {L"signed-3.0.1.0", setting, "3.0.1.0"},
        {L"signed-3.0.1.0", lower, "3.0.1.0"},
        {L"signed-3.0.2.0", setting, "3.0.2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.fixture)) + " " + c.setting);
        std::string version = "stale";
        EXPECT_TRUE(signature::VerifyFile(Fixture(c.fixture), c.setting, version));
        EXPECT_EQ(version, c.version);
    }
}

TEST(WindowsSignature, RefusesEveryOtherSignerSettingAndDamage) {
    REQUIRE_TEST_ROOT();
    const std::string good = ReadBytes(Fixture(L"signed-3.0.1.0"));
    const std::string setting = TrustedSetting();
    ASSERT_FALSE(good.empty());
    ASSERT_GT(setting.size(), 65u);
    const std::size_t fileVersion = FindWide(good, "3.0.1.0");
    ASSERT_NE(fileVersion, std::string::npos);
    std::string otherThumbprint = setting;
    otherThumbprint[7] = otherThumbprint[7] == '0' ? '1' : '0';
    const std::string subject = setting.substr(65);
    const std::string thumbprint = setting.substr(0, 64);
    const auto same = [](std::string&) {};
    const struct {
        const char* what;
        std::wstring fixture;  // the file, damaged by damage
        std::function<void(std::string&)> damage;
        std::string setting;
    } cases[] = {
        {"no signature", L"unsigned", same, setting},
        {"the trusted subject with another key", L"same-subject-other-key", same, setting},
        {"another subject", L"other-subject", same, setting},
        {"the other publisher's thumbprint with the trusted subject", L"other-subject", same,
         ReadSetting(L"trusted", 3).substr(0, 64) + " " + subject},
        // (its own setting: only the chain to a root this machine trusts is missing)
        {"a publisher under a root nobody trusts", L"untrusted-root", same,
         ReadSetting(L"untrusted", 1)},
        {"signed by the publisher, no version resource", L"signed-no-version", same, setting},
        {"a byte of the program changed", L"signed-3.0.1.0",
         [](std::string& b) { b[0x500] ^= 0x01; }, setting},
        {"the signed FileVersion changed", L"signed-3.0.1.0",
         [&](std::string& b) { b[fileVersion + 4] = '9'; }, setting},
        {"a byte of the signature changed", L"signed-3.0.1.0",
         [](std::string& b) { b[b.size() - 200] ^= 0x01; }, setting},
        {"cut by its last byte", L"signed-3.0.1.0", [](std::string& b) { b.pop_back(); }, setting},
        {"an Ed25519 trailer after the signature", L"signed-3.0.1.0",
         [](std::string& b) { b += std::string(96, 'x') + "BRSIGv2\n"; }, setting},
        {"empty file", L"signed-3.0.1.0", [](std::string& b) { b.clear(); }, setting},
        {"another thumbprint", L"signed-3.0.1.0", same, otherThumbprint},
        {"the other publisher's setting", L"signed-3.0.1.0", same, ReadSetting(L"trusted", 3)},
        {"the subject in another case", L"signed-3.0.1.0", same,
         thumbprint + " cn=" + subject.substr(3)},
        {"the subject's parts in the encoded order", L"signed-3.0.1.0", same,
         thumbprint + " O=Brisel Tests, CN=Brisel Test Publisher"},
        {"the thumbprint alone", L"signed-3.0.1.0", same, thumbprint},
        {"the thumbprint and a blank", L"signed-3.0.1.0", same, thumbprint + " "},
        {"a thumbprint one digit short", L"signed-3.0.1.0", same, setting.substr(1)},
        {"a thumbprint that is not hexadecimal", L"signed-3.0.1.0", same,
         std::string(63, 'a') + "g " + subject},
        {"an Ed25519 key", L"signed-3.0.1.0", same, thumbprint.substr(0, 64)},
        {"no setting", L"signed-3.0.1.0", same, ""},
    };
    TempFolder folder(L"signature");
    const std::wstring path = folder.Path() + L"KopaBriselUpgrade.exe";
    const std::string unsigned_ = ReadBytes(OwnFolder() + L"record_arguments_3010.exe");
    ASSERT_FALSE(unsigned_.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.fixture == L"unsigned" ? unsigned_ : ReadBytes(Fixture(c.fixture));
        ASSERT_FALSE(bytes.empty());
        c.damage(bytes);
        ASSERT_TRUE(WriteBytes(path, bytes));
        std::string version = "stale";
        EXPECT_FALSE(signature::VerifyFile(path, c.setting, version));
        EXPECT_EQ(version, "");
    }
    // The undamaged bytes at the same place verify: the cases above fail for their damage.
    ASSERT_TRUE(WriteBytes(path, good));
    std::string version;
    EXPECT_TRUE(signature::VerifyFile(path, setting, version));
}

TEST(WindowsSignature, RefusesWhatIsNotARegularFile) {
    REQUIRE_TEST_ROOT();
    const std::string setting = TrustedSetting();
    TempFolder folder(L"not a file");
    const std::wstring signedFile = folder.Path() + L"signed.exe";
    ASSERT_TRUE(WriteBytes(signedFile, ReadBytes(Fixture(L"signed-3.0.1.0"))));

    // A named pipe that would serve the signed bytes to whoever opens it.
    const std::wstring pipe =
        L"\\\\.\\pipe\\brisel-signature-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1,
                                           4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);

    const std::pair<const char*, std::wstring> paths[] = {
        {"missing file", folder.Path() + L"missing.exe"},
        {"folder", folder.Path()},
        {"folder without its backslash", folder.Path().substr(0, folder.Path().size() - 1)},
        {"device", L"NUL"},
        {"named pipe", pipe},
        {"empty path", L""},
        {"path with a NUL", signedFile + std::wstring(1, L'\0') + L"x"},
    };
    for (const auto& [what, path] : paths) {
        SCOPED_TRACE(what);
        std::string version = "stale";
        EXPECT_FALSE(signature::VerifyFile(path, setting, version));
        EXPECT_EQ(version, "");
    }
    CloseHandle(server);
    std::string version;
    EXPECT_TRUE(signature::VerifyFile(signedFile, setting, version));
}

TEST(WindowsSignature, AFileSomeoneHoldsForWritingIsRefused) {
    REQUIRE_TEST_ROOT();
    TempFolder folder(L"writer");
    const std::wstring path = folder.Path() + L"signed.exe";
    ASSERT_TRUE(WriteBytes(path, ReadBytes(Fixture(L"signed-3.0.1.0"))));
    // A writer that lets everyone else in: the verification still refuses to share the file
    // with it, since it could change the bytes between the check and the start.
    const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    std::string version;
    EXPECT_FALSE(signature::VerifyFile(path, TrustedSetting(), version));
    CloseHandle(writer);
    EXPECT_TRUE(signature::VerifyFile(path, TrustedSetting(), version));
}

#ifdef BRISEL_DEMO_INSTALLER
// ---- The demo build's road from a downloaded installer on ----
// The demo installer that the build signs with its demo publisher certificate verifies against
// the publisher the client is built to trust, for the version the demo platform announces, and
// starts with the upgrade switches from a folder like the upgrade folder.

TEST(DemoPublisher, TheDemoInstallerVerifiesAndStartsWithTheUpgradeSwitches) {
    REQUIRE_TEST_ROOT();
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
        record = ReadBytes(log);
    }
    EXPECT_NE(record.find("args=/S /VXUPGRADE\n"), std::string::npos) << record;
    for (int i = 0; i < 100 && !DeleteFileW(installer.c_str()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // until it has ended
    }
    DeleteFileW(log.c_str());
    RemoveDirectoryW(folder.c_str());
}

#endif

// ---- The installer start, over the signed stand-in program ----

const std::vector<std::wstring> kSwitches = {L"/S", L"/VXUPGRADE"};

// The stand-in's report beside program.
bool ReadReport(const std::wstring& program, std::vector<std::wstring>& arguments,
                std::chrono::milliseconds wait = std::chrono::minutes(1)) {
    return ReadStandInReport(program + L".args", arguments, wait);
}

// The folders held while the installer starts, for the paths the system may resolve the file
// to: a drive's, and a share's (a roaming profile redirected to a server), which Wine does not
// give here.
TEST(WindowsInstallerPaths, TheFoldersAboveTheFileAreHeldFromTheRootDown) {
    const struct {
        const wchar_t* resolved;
        bool ok;
        std::vector<std::wstring> folders;
    } cases[] = {
        {L"\\\\?\\C:\\Users\\游戏\\Upgrade\\a.exe",
         true,
         {L"C:\\Users", L"C:\\Users\\游戏", L"C:\\Users\\游戏\\Upgrade"}},
        {L"\\\\?\\C:\\a.exe", true, {}},
        {L"\\\\?\\UNC\\server\\share\\roaming\\a.exe", true, {L"\\\\server\\share\\roaming"}},
        {L"\\\\?\\UNC\\server\\share\\a.exe", true, {}},
        {L"C:\\d\\a.exe", true, {L"C:\\d"}},
        {L"\\\\server\\share", false, {}},
        {L"\\\\server\\share\\", false, {}},
        {L"\\\\server", false, {}},
        {L"\\\\\\share\\a.exe", false, {}},
        {L"\\\\?\\Volume{0b1c2d3e-0000-0000-0000-100000000000}\\a.exe", false, {}},
        {L"C:\\", false, {}},
        {L"C:\\d\\", false, {}},
        {L"C:\\d\\\\a.exe", false, {}},
        {L"C:a.exe", false, {}},
        {L"relative\\a.exe", false, {}},
        {L"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.resolved)));
        std::vector<std::wstring> folders = {L"stale"};
        EXPECT_EQ(installer::FoldersAbove(installer::WithoutLongPathPrefix(c.resolved), folders),
                  c.ok);
        EXPECT_EQ(folders, c.folders);
    }
}

class WindowsInstaller : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TEST_ROOT();
        stand_in_ = ReadBytes(OwnFolder() + L"record_arguments_3010.exe");
        ASSERT_FALSE(stand_in_.empty());
        upgrade_ = folder_.Path() + L"Upgrade\\";
        ASSERT_TRUE(MakeDirectories(upgrade_.c_str()));
        installer_ = upgrade_ + L"KopaBriselUpgrade.exe";
        ASSERT_TRUE(WriteBytes(installer_, ReadBytes(Fixture(L"signed-3.0.1.0"))));
    }

    static bool Is301(const std::string& v) { return v == "3.0.1.0"; }

    const std::string publisher_ = TrustedSetting();
    TempFolder folder_{L"installer"};
    std::string stand_in_;
    std::wstring upgrade_;
    std::wstring installer_;
};

TEST_F(WindowsInstaller, StartsTheVerifiedFileWithTheUpgradeSwitches) {
    std::string version;
    ASSERT_EQ(installer::StartVerified(installer_, publisher_, Is301, kSwitches, &version),
              StartResult::Started);
    EXPECT_EQ(version, "3.0.1.0");
    std::vector<std::wstring> arrived;
    ASSERT_TRUE(ReadReport(installer_, arrived));
    EXPECT_EQ(arrived, kSwitches);

    // With administrator rights through the shell: only under Wine, which asks no one; on
    // Windows the consent prompt would wait for a person.
    if (UnderWine()) {
        version.clear();
        ASSERT_EQ(installer::StartVerifiedAsAdministrator(installer_, publisher_, Is301, kSwitches,
                                                          &version),
                  StartResult::Started);
        EXPECT_EQ(version, "3.0.1.0");
        ASSERT_TRUE(ReadReport(installer_, arrived));
        EXPECT_EQ(arrived, kSwitches);
    }
}

TEST_F(WindowsInstaller, StartsNothingThatIsNotVerifiedOrNotAccepted) {
    const std::wstring unsigned_ = upgrade_ + L"unsigned.exe";
    const std::wstring otherVersion = upgrade_ + L"other version.exe";
    ASSERT_TRUE(WriteBytes(unsigned_, stand_in_));
    ASSERT_TRUE(WriteBytes(otherVersion, ReadBytes(Fixture(L"signed-3.0.2.0"))));
    const std::string otherKey = ReadSetting(L"trusted", 2);
    const struct {
        const char* what;
        std::wstring path;
        std::string key;
        installer::AcceptVersion accept;
        const char* signedVersion;
    } cases[] = {
        {"no signature", unsigned_, publisher_, Is301, ""},
        {"another publisher", installer_, otherKey, Is301, ""},
        {"signed for a version not accepted", otherVersion, publisher_, Is301, "3.0.2.0"},
        {"no acceptance given", installer_, publisher_, nullptr, "3.0.1.0"},
        {"missing file", upgrade_ + L"missing.exe", publisher_, Is301, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string version = "stale";
        EXPECT_EQ(installer::StartVerified(c.path, c.key, c.accept, kSwitches, &version),
                  StartResult::NotVerified);
        EXPECT_EQ(version, c.signedVersion);
        version = "stale";
        EXPECT_EQ(
            installer::StartVerifiedAsAdministrator(c.path, c.key, c.accept, kSwitches, &version),
            StartResult::NotVerified);
        EXPECT_EQ(version, c.signedVersion);
    }
    // Nothing ran: no stand-in has written its report.
    std::vector<std::wstring> arrived;
    for (const std::wstring& program : {installer_, unsigned_, otherVersion}) {
        EXPECT_FALSE(ReadReport(program, arrived, std::chrono::milliseconds(500)));
    }
    // Windows has no elevation helper: that road starts nothing.
    EXPECT_EQ(installer::FindElevationHelper(), L"");
    EXPECT_EQ(installer::StartVerifiedElevated(L"", installer_, "3.0.1.0"), StartResult::Failed);
}

TEST_F(WindowsInstaller, NothingCanChangeTheFileOrItsFoldersWhileItIsHeld) {
    // The acceptance is asked after the verification and before the start: the moment when a
    // changed file or a swapped folder would run bytes nobody verified.
    const std::wstring top = folder_.Path().substr(0, folder_.Path().size() - 1);
    const std::wstring upgradeFolder = upgrade_.substr(0, upgrade_.size() - 1);
    const std::wstring other = folder_.Path() + L"other.exe";
    ASSERT_TRUE(WriteBytes(other, "other bytes"));
    const struct {
        const char* what;
        std::function<bool()> change;
    } changes[] = {
        {"open the file for writing",
         [&] {
             const HANDLE h = CreateFileW(installer_.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
             const bool opened = h != INVALID_HANDLE_VALUE;
             if (opened) {
                 CloseHandle(h);
             }
             return opened;
         }},
        {"replace the file",
         [&] { return CopyFileW(other.c_str(), installer_.c_str(), FALSE) != 0; }},
        {"move another file over it",
         [&] {
             return MoveFileExW(other.c_str(), installer_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
         }},
        {"delete the file", [&] { return DeleteFileW(installer_.c_str()) != 0; }},
        {"rename the file",
         [&] { return MoveFileW(installer_.c_str(), (upgrade_ + L"moved.exe").c_str()) != 0; }},
        {"rename its folder",
         [&] { return MoveFileW(upgradeFolder.c_str(), (upgradeFolder + L"-old").c_str()) != 0; }},
        {"rename the folder above",
         [&] { return MoveFileW(top.c_str(), (top + L"-old").c_str()) != 0; }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        bool changed = true;
        bool asked = false;
        const auto accept = [&](const std::string& v) {
            asked = true;
            changed = c.change();
            return v == "3.0.1.0" && !changed;
        };
        EXPECT_EQ(installer::StartVerified(installer_, publisher_, accept, kSwitches),
                  StartResult::Started);
        EXPECT_TRUE(asked);
        EXPECT_FALSE(changed);
        std::vector<std::wstring> arrived;
        ASSERT_TRUE(ReadReport(installer_, arrived));
        EXPECT_EQ(arrived, kSwitches);
    }
    // Once the start has returned the hold is over (the folders may change again).
    EXPECT_TRUE(MoveFileW(upgradeFolder.c_str(), (upgradeFolder + L"-old").c_str()));
    EXPECT_TRUE(MoveFileW((upgradeFolder + L"-old").c_str(), upgradeFolder.c_str()));
}

TEST_F(WindowsInstaller, ASymbolicLinkToASignedFileIsNeitherVerifiedNorStarted) {
    const std::wstring link = upgrade_ + L"link.exe";
    if (!MakeFileLink(link, installer_)) {
        GTEST_SKIP() << "this system makes no symbolic links (Wine 8 pretends to)";
    }
    std::string version = "stale";
    EXPECT_FALSE(signature::VerifyFile(link, publisher_, version));
    EXPECT_EQ(version, "");
    EXPECT_EQ(installer::StartVerified(link, publisher_, Is301, kSwitches),
              StartResult::NotVerified);
    std::vector<std::wstring> arrived;
    EXPECT_FALSE(ReadReport(installer_, arrived, std::chrono::milliseconds(500)));
}

}  // namespace
