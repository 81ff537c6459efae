// External pages, the payment page address and the companion program.
#include <string>
#include <vector>

#include "app/global_module.h"
#include "platform/shell.h"
#include "system/settings.h"
#include "util/endpoints.h"

namespace {

// The program that stands for the system's browser.
constexpr wchar_t kSystemBrowser[] = L"x-www-browser";

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != L'\0'; ++i) {
        if (i >= text.size()) {
            return false;
        }
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Only web pages leave the client: a diverted file:, javascript: or local address, or text that
// a browser would take for an option, is not handed to any program.
bool IsWebAddress(const std::wstring& address) {
    return StartsWithNoCase(address, L"http://") || StartsWithNoCase(address, L"https://");
}

}  // namespace

void CGlobalModule::OpenExternal(const std::wstring& address) {
    if (!IsWebAddress(address)) {
        return;
    }
    const bool platformBrowser =
        !m_strExplorerPath.empty() && platform::shell::FileExists(m_strExplorerPath);
    {
        std::lock_guard<std::mutex> lock(m_refererLock);
        m_bPendingReferer = platformBrowser;
        m_strLastExternalUrl = address;
    }
    if (platformBrowser) {
        platform::shell::StartProgram(m_strExplorerPath, {address});
        CStatistics stat(m_stat);
        stat.ReportUnionPlatformBrowser();
    } else {
        if (!platform::shell::StartProgram(kSystemBrowser, {address})) {
            platform::shell::OpenWithDefaultHandler(address);
        }
        CStatistics stat(m_stat);
        stat.ReportUnionOtherBrowser();
    }
}

std::wstring CGlobalModule::GetPayUrl() const {
    return L"http://" + endpoints::PlatformHost() + L"/pay.html?gid=1076&sid=" + m_strServerId +
           L"&uid=" + m_strUserName;
}

void CGlobalModule::LaunchCompanion() {
    const std::wstring companion = GetAppDataDir() + L"deskSpark.exe";
    if (platform::shell::FileExists(companion)) {
        platform::shell::StartProgram(companion, {});
    }
}

bool CGlobalModule::TakePendingReferer(std::wstring& address) {
    std::lock_guard<std::mutex> lock(m_refererLock);
    if (!m_bPendingReferer) {
        return false;
    }
    m_bPendingReferer = false;
    address = m_strLastExternalUrl;
    return true;
}
