/*
 * Builds the login page address in two steps: a fixed page on the platform host, then a query
 * describing this start.
 */
#include "app/login_url.h"

#include "app/version.h"
#include "util/endpoints.h"
#include "util/text.h"

std::wstring LoginPageBaseUrl() {
    return L"http://" + endpoints::PlatformHost() + L"/vmqt/wd/index.html";
}

std::wstring ComposeLoginUrl(const std::wstring& base, const std::wstring& refer,
                             const std::wstring& uid, const std::wstring& installTime,
                             int32_t runCount, const std::wstring& currentTime) {
    // A time shaped "YYYY-MM-DD hh:mm:ss" is sent as YYYYMMDD; an empty one gives an empty value.
    const std::wstring installDate = EraseAll(installTime.substr(0, 10), L"-");
    std::wstring query = L"referer=" + refer + L"&frm=" + uid + L"&version=" +
                         std::to_wstring(CLIENT_VERSION) + L"&installtime=" + installDate +
                         L"&runcount=" + std::to_wstring(runCount) + L"&curtime=" + currentTime +
                         L"&showlogintype=3";
    // A start that is not counted passes 0 and so gets no regtimes.
    if (runCount == 1) {
        query += L"&regtimes=1";
    }
    return base + (base.find(L'?') != std::wstring::npos ? L"&" : L"?") + query;
}
