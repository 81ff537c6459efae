// Linux backend of the env port: XDG folders, TMPDIR, iconv through the locale's character
// set, getrandom, the effective user id, uname and /proc/self/cmdline.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/env.h"
#include "platform/profile.h"
#include "util/text.h"

namespace platform::env {
namespace {

std::string Native(const std::wstring& path) {
    return WideToUtf8(path);
}

bool IsAbsolute(const char* value) {
    return value != nullptr && value[0] == '/';
}

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && IsAbsolute(pw->pw_dir)) {
        return pw->pw_dir;
    }
    return "/tmp";
}

// The locale's character set, decided once. The C and POSIX locales count as UTF-8.
const std::string& CodeSet() {
    static const std::string codeset = [] {
        // Read from the user's environment, not from the process's current locale, so the
        // answer does not depend on whether setlocale has run yet.
        std::string value;
        if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
            const char* name = nl_langinfo_l(CODESET, loc);
            value = name != nullptr ? name : "";
            freelocale(loc);
        }
        if (value.empty() || value == "ANSI_X3.4-1968" || value == "ASCII" || value == "US-ASCII") {
            return std::string("UTF-8");
        }
        return value;
    }();
    return codeset;
}

bool IsUtf8(const std::string& codeset) {
    return codeset == "UTF-8" || codeset == "utf-8" || codeset == "utf8" || codeset == "UTF8";
}

// Converts with iconv, replacing every unit that the target cannot hold with '?'.
std::string ConvertOut(const std::wstring& text, const std::string& codeset) {
    iconv_t cd = iconv_open(codeset.c_str(), "WCHAR_T");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return WideToUtf8(text);
    }
    std::string out;
    out.reserve(text.size() * 2);
    char buffer[256];
    for (wchar_t wc : text) {
        char* in = reinterpret_cast<char*>(&wc);
        size_t inLeft = sizeof(wchar_t);
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            out += '?';
            continue;
        }
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    iconv_close(cd);
    return out;
}

std::wstring ConvertIn(const std::string& bytes, const std::string& codeset) {
    iconv_t cd = iconv_open("WCHAR_T", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return Utf8ToWide(bytes);
    }
    std::wstring out;
    out.reserve(bytes.size());
    std::string input = bytes;
    char* in = input.data();
    size_t inLeft = input.size();
    wchar_t buffer[256];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof(buffer);
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer,
                   static_cast<size_t>(outPtr - reinterpret_cast<char*>(buffer)) / sizeof(wchar_t));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // An invalid or cut sequence: one byte becomes '?', and reading goes on after it.
            out += L'?';
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// Opened without following a link and without blocking on a pipe, so that what is checked and
// changed is the very object found; only this user's folders and regular files are changed.
bool TightenOwn(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) &&
              st.st_uid == geteuid();
    if (ok && (st.st_mode & 077) != 0) {
        ok = fchmod(fd, st.st_mode & 07700) == 0;
    }
    close(fd);
    return ok;
}

}  // namespace

std::wstring UserConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsolute(xdg)) {
        std::string dir = xdg;
        while (dir.size() > 1 && dir.back() == '/') {
            dir.pop_back();
        }
        return Utf8ToWide(dir);
    }
    return Utf8ToWide(HomeDir() + "/.config");
}

std::wstring TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = IsAbsolute(tmp) ? tmp : "/tmp";
    if (dir.back() != '/') {
        dir += '/';
    }
    return Utf8ToWide(dir);
}

bool PathExists(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    struct stat st {};
    return stat(Native(path).c_str(), &st) == 0;
}

bool CreateFolder(const std::wstring& path) {
    return !path.empty() && mkdir(Native(path).c_str(), 0700) == 0;
}

bool KeepPrivate(const std::wstring& path) {
    return !path.empty() && TightenOwn(Native(path));
}

bool KeepPrivateFile(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    const std::string name = Native(path);
    const int fd = open(name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    return errno == EEXIST && TightenOwn(name);
}

bool RemoveFile(const std::wstring& path) {
    return !path.empty() && unlink(Native(path).c_str()) == 0;
}

std::string WideToCodePage(const std::wstring& text) {
    const std::string& codeset = CodeSet();
    if (IsUtf8(codeset)) {
        return WideToUtf8(text);
    }
    return ConvertOut(text, codeset);
}

std::wstring CodePageToWide(const std::string& bytes) {
    const std::string& codeset = CodeSet();
    return ConvertIn(bytes, IsUtf8(codeset) ? std::string("UTF-8") : codeset);
}

bool RandomBytes(uint8_t (&bytes)[16]) {
    size_t got = 0;
    while (got < sizeof(bytes)) {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

bool IsElevated() {
    return geteuid() == 0;
}

int OsBits() {
    utsname info{};
    if (uname(&info) != 0) {
        return sizeof(void*) == 8 ? 64 : 32;
    }
    const std::string machine = info.machine;
    const bool wide = machine.find("64") != std::string::npos || machine == "s390x";
    return wide ? 64 : 32;
}

std::wstring ExplorerInstallPath() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = (dirs != nullptr && dirs[0] != '\0') ? dirs : "/etc/xdg";
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string dir = list.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/') {
            continue;
        }
        const std::wstring file = Utf8ToWide(dir + "/OrloExplorer/install.ini");
        if (!PathExists(file)) {
            continue;
        }
        // The installation record holds at most 129 characters; a longer value is unusable.
        const std::wstring sentinel = L"\x1F";
        std::wstring value =
            platform::profile::GetString(L"OrloExplorer", L"Path", sentinel, file, 131);
        if (value == sentinel || value.size() > 129) {
            return std::wstring();
        }
        return value;
    }
    return std::wstring();
}

std::wstring CommandLine() {
    std::string raw;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
            raw.append(buffer, n);
        }
        std::fclose(f);
    }
    while (!raw.empty() && raw.back() == '\0') {
        raw.pop_back();
    }
    for (char& c : raw) {
        if (c == '\0') {
            c = ' ';
        }
    }
    return CodePageToWide(raw);
}

bool FormatLocalTime(const wchar_t* format, std::wstring& out) {
    out.clear();
    if (format == nullptr) {
        return false;
    }
    const time_t now = time(nullptr);
    tm local{};
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) {
        return false;
    }
    const std::string fmt = WideToUtf8(format);
    char buffer[256];
    const size_t n = strftime(buffer, sizeof(buffer), fmt.c_str(), &local);
    if (n == 0 && !fmt.empty()) {
        return false;
    }
    out = Utf8ToWide(std::string(buffer, n));
    return true;
}

void WriteToTerminal(const std::wstring& text, bool error) {
    FILE* stream = error ? stderr : stdout;
    std::fputs(WideToUtf8(text).c_str(), stream);
    std::fflush(stream);
}

}  // namespace platform::env
