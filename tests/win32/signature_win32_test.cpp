// The Windows signature and installer ports: a file signed by the project's signing tool
// verifies here as on Linux, every kind of damage is refused, and the installer start runs the
// very file it verified, with its switches, while nobody can change that file or its folders.
#include <windows.h>

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/installer.h"
#include "platform/signature.h"
#include "platform/win32/installer_paths.h"
#include "stand_in_report.h"
#include "system/environment.h"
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

std::string ReadBytes(const std::wstring& path) {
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

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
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

// ---- Files signed by the signing tool (fixtures/make-signed-fixture) ----

// The public key of the test key pair that signed fixtures/signed-3.0.1.0.bin.
std::string FixtureKey() {
    std::string key = ReadBytes(OwnFolder() + L"signed.pub");
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) {
        key.pop_back();
    }
    return key;
}

std::string FixtureBytes() {
    return ReadBytes(OwnFolder() + L"signed-3.0.1.0.bin");
}

constexpr std::size_t kTrailer = signature::kTrailerBytes;

TEST(WindowsSignature, AFileSignedByTheSigningToolVerifies) {
    const std::string key = FixtureKey();
    ASSERT_EQ(key.size(), 64u);
    ASSERT_GT(FixtureBytes().size(), kTrailer);
    std::string upper = key;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const std::string& k : {key, upper}) {
        std::string version = "stale";
        EXPECT_TRUE(signature::VerifyFile(OwnFolder() + L"signed-3.0.1.0.bin", k, version)) << k;
        EXPECT_EQ(version, "3.0.1.0");
    }
}

TEST(WindowsSignature, RefusesEveryDamageAndEveryOtherKey) {
    const std::string good = FixtureBytes();
    const std::string key = FixtureKey();
    ASSERT_GT(good.size(), kTrailer);
    const std::size_t content = good.size() - kTrailer;
    // Another key of the right form, and keys of no form at all.
    std::string otherKey = key;
    otherKey[10] = otherKey[10] == '0' ? '1' : '0';
    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
        std::string key;
    } cases[] = {
        {"first content byte changed", [](std::string& b) { b[0] ^= 0x01; }, key},
        {"last content byte changed", [&](std::string& b) { b[content - 1] ^= 0x80; }, key},
        {"signature byte changed", [&](std::string& b) { b[content] ^= 0x01; }, key},
        {"version changed to another signable one",
         [&](std::string& b) { b[content + signature::kSignatureBytes + 4] = '2'; }, key},
        {"padding of the version field not NUL",
         [&](std::string& b) { b[content + signature::kSignatureBytes + 20] = 'x'; }, key},
        {"the earlier trailer's magic", [](std::string& b) { b[b.size() - 2] = '1'; }, key},
        {"trailer cut by its last byte", [](std::string& b) { b.pop_back(); }, key},
        {"one byte short of a trailer",
         [](std::string& b) { b = b.substr(b.size() - kTrailer + 1); }, key},
        {"empty file", [](std::string& b) { b.clear(); }, key},
        {"a byte after the trailer", [](std::string& b) { b.push_back('\0'); }, key},
        {"content left out, trailer kept", [&](std::string& b) { b = b.substr(content); }, key},
        {"another publisher's key", [](std::string&) {}, otherKey},
        {"a key one digit short", [](std::string&) {}, key.substr(1)},
        {"a key that is not hexadecimal", [](std::string&) {}, std::string(63, 'a') + "g"},
        {"no key", [](std::string&) {}, ""},
    };
    TempFolder folder(L"signature");
    const std::wstring path = folder.Path() + L"KopaBriselUpgrade.exe";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.damage(bytes);
        ASSERT_TRUE(WriteBytes(path, bytes));
        std::string version = "stale";
        EXPECT_FALSE(signature::VerifyFile(path, c.key, version));
        EXPECT_EQ(version, "");
    }
    // The undamaged bytes at the same place verify: the cases above fail for their damage.
    ASSERT_TRUE(WriteBytes(path, good));
    std::string version;
    EXPECT_TRUE(signature::VerifyFile(path, key, version));
}

TEST(WindowsSignature, RefusesWhatIsNotARegularFile) {
    const std::string key = FixtureKey();
    TempFolder folder(L"not a file");
    const std::wstring signedFile = folder.Path() + L"signed.exe";
    ASSERT_TRUE(WriteBytes(signedFile, FixtureBytes()));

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
        EXPECT_FALSE(signature::VerifyFile(path, key, version));
        EXPECT_EQ(version, "");
    }
    CloseHandle(server);
    std::string version;
    EXPECT_TRUE(signature::VerifyFile(signedFile, key, version));
}

TEST(WindowsSignature, AFileSomeoneHoldsForWritingIsRefused) {
    TempFolder folder(L"writer");
    const std::wstring path = folder.Path() + L"signed.exe";
    ASSERT_TRUE(WriteBytes(path, FixtureBytes()));
    // A writer that lets everyone else in: the verification still refuses to share the file
    // with it, since it could change the bytes between the check and the start.
    const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    std::string version;
    EXPECT_FALSE(signature::VerifyFile(path, FixtureKey(), version));
    CloseHandle(writer);
    EXPECT_TRUE(signature::VerifyFile(path, FixtureKey(), version));
}

// ---- The installer start, over the stand-in program signed in the test ----

// A publisher of the test's own: a fixed seed, so the key is the same in every run.
struct TestPublisher {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    TestPublisher() {
        unsigned char seed[crypto_sign_SEEDBYTES];
        for (std::size_t i = 0; i < sizeof(seed); ++i) {
            seed[i] = static_cast<unsigned char>(0x5a ^ i);
        }
        if (sodium_init() < 0 || crypto_sign_seed_keypair(pk, sk, seed) != 0) {
            ADD_FAILURE() << "libsodium could not make the test key";
        }
    }
    std::string KeyHex() const {
        char hex[2 * sizeof(pk) + 1];
        sodium_bin2hex(hex, sizeof(hex), pk, sizeof(pk));
        return hex;
    }
    // content followed by the trailer for version, as the signing tool writes it.
    std::string Sign(const std::string& content, const std::string& version) const {
        const std::string field = signature::VersionField(version);
        const auto* magic = reinterpret_cast<const unsigned char*>(signature::kTrailerMagic);
        crypto_sign_state state;
        crypto_sign_init(&state);
        crypto_sign_update(&state, magic, signature::kMagicBytes);
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(field.data()),
                           field.size());
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(content.data()),
                           content.size());
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_final_create(&state, sig, nullptr, sk);
        return content + std::string(reinterpret_cast<const char*>(sig), sizeof(sig)) + field +
               std::string(signature::kTrailerMagic, signature::kMagicBytes);
    }
};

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
        stand_in_ = ReadBytes(OwnFolder() + L"record_arguments.exe");
        ASSERT_FALSE(stand_in_.empty());
        upgrade_ = folder_.Path() + L"Upgrade\\";
        ASSERT_TRUE(MakeDirectories(upgrade_.c_str()));
        installer_ = upgrade_ + L"KopaBriselUpgrade.exe";
        ASSERT_TRUE(WriteBytes(installer_, publisher_.Sign(stand_in_, "3.0.1.0")));
    }

    static bool Is301(const std::string& v) { return v == "3.0.1.0"; }

    TestPublisher publisher_;
    TempFolder folder_{L"installer"};
    std::string stand_in_;
    std::wstring upgrade_;
    std::wstring installer_;
};

TEST_F(WindowsInstaller, StartsTheVerifiedFileWithTheUpgradeSwitches) {
    std::string version;
    ASSERT_EQ(installer::StartVerified(installer_, publisher_.KeyHex(), Is301, kSwitches, &version),
              StartResult::Started);
    EXPECT_EQ(version, "3.0.1.0");
    std::vector<std::wstring> arrived;
    ASSERT_TRUE(ReadReport(installer_, arrived));
    EXPECT_EQ(arrived, kSwitches);

    // With administrator rights through the shell: only under Wine, which asks no one; on
    // Windows the consent prompt would wait for a person.
    if (UnderWine()) {
        version.clear();
        ASSERT_EQ(installer::StartVerifiedAsAdministrator(installer_, publisher_.KeyHex(), Is301,
                                                          kSwitches, &version),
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
    ASSERT_TRUE(WriteBytes(otherVersion, publisher_.Sign(stand_in_, "3.0.2.0")));
    std::string otherKey = publisher_.KeyHex();
    otherKey[0] = otherKey[0] == 'f' ? 'e' : 'f';
    const struct {
        const char* what;
        std::wstring path;
        std::string key;
        installer::AcceptVersion accept;
        const char* signedVersion;
    } cases[] = {
        {"no signature", unsigned_, publisher_.KeyHex(), Is301, ""},
        {"another publisher", installer_, otherKey, Is301, ""},
        {"signed for a version not accepted", otherVersion, publisher_.KeyHex(), Is301, "3.0.2.0"},
        {"no acceptance given", installer_, publisher_.KeyHex(), nullptr, "3.0.1.0"},
        {"missing file", upgrade_ + L"missing.exe", publisher_.KeyHex(), Is301, ""},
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
        EXPECT_EQ(installer::StartVerified(installer_, publisher_.KeyHex(), accept, kSwitches),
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
    EXPECT_FALSE(signature::VerifyFile(link, publisher_.KeyHex(), version));
    EXPECT_EQ(version, "");
    EXPECT_EQ(installer::StartVerified(link, publisher_.KeyHex(), Is301, kSwitches),
              StartResult::NotVerified);
    std::vector<std::wstring> arrived;
    EXPECT_FALSE(ReadReport(installer_, arrived, std::chrono::milliseconds(500)));
}

}  // namespace
