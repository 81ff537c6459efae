#include "platform/gtk/web_context.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/browser_cache.h"
#include "platform/cookies.h"
#include "platform/env.h"
#include "platform/web_store.h"
#include "util/text.h"

namespace gtkbackend::web {
namespace {

constexpr char kCookieFile[] = "cookies.sqlite";
constexpr char kFolderName[] = "brisel";

// The folder of the cookie file, handed down at start-up (InstallCookieSink) before the
// context is made; empty keeps cookies in memory.
std::wstring& CookieFolder() {
    static std::wstring folder;
    return folder;
}

void RefuseDownload(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer /*data*/) {
    webkit_download_cancel(download);
}

WebKitWebContext* MakeContext() {
    // Every view runs with hardware-acceleration-policy NEVER (web_engine.cpp). Saying so to
    // the whole process as well keeps WebKit from setting up EGL and a GL context here while
    // the context is made: 200-270 ms on this thread before any window, without a GPU. A value
    // the user set wins. The marker tells the program starter to keep it from other programs.
    if (g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") == nullptr) {
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
        g_setenv("BRISEL_OWN_COMPOSITING_SETTING", "1", TRUE);
    }

    // Website data other than cookies (local storage and the like) under the user's data
    // folder, the HTTP cache under the user's cache folder.
    gchar* dataDir = g_build_filename(g_get_user_data_dir(), kFolderName, nullptr);
    gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), kFolderName, nullptr);
    // Both are the user's alone (what the web processes write inside takes the umask), made so
    // before WebKit creates them.
    for (const gchar* dir : {dataDir, cacheDir}) {
        g_mkdir_with_parents(dir, 0700);
        platform::env::KeepPrivate(Utf8ToWide(dir));
    }
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
    g_free(dataDir);
    g_free(cacheDir);

    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
    const std::string folder = WideToUtf8(CookieFolder());
    if (!folder.empty()) {
        const std::string file = folder + kCookieFile;
        // SQLite gives its journal the database's mode, so the whole store stays private.
        platform::env::KeepPrivateFile(Utf8ToWide(file));
        webkit_cookie_manager_set_persistent_storage(cookies, file.c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    // Pages of the platform live on several hosts and ports; they all see each other's cookies.
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);

    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
    g_signal_connect(context, "download-started", G_CALLBACK(RefuseDownload), nullptr);
    return context;
}

WebKitWebsiteDataManager* DataManager() {
    return webkit_web_context_get_website_data_manager(SharedContext());
}

// A cookie on its way from a worker thread to the user-interface thread.
struct PendingCookie {
    std::string address;
    std::string name;
    std::string data;
};

void CookieAdded(GObject* source, GAsyncResult* result, gpointer /*data*/) {
    webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
}

gboolean AddPendingCookie(gpointer data) {
    const auto* pending = static_cast<const PendingCookie*>(data);
    GUri* uri = g_uri_parse(pending->address.c_str(), G_URI_FLAGS_NONE, nullptr);
    const char* host = uri ? g_uri_get_host(uri) : nullptr;
    if (host && *host) {
        SoupCookie* cookie =
            soup_cookie_new(pending->name.c_str(), pending->data.c_str(), host, "/", -1);
        if (cookie) {
            soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_NONE);
            WebKitCookieManager* manager =
                webkit_website_data_manager_get_cookie_manager(DataManager());
            webkit_cookie_manager_add_cookie(manager, cookie, nullptr, CookieAdded, nullptr);
            soup_cookie_free(cookie);
        }
    }
    if (uri) {
        g_uri_unref(uri);
    }
    return G_SOURCE_REMOVE;
}

void FreePendingCookie(gpointer data) {
    delete static_cast<PendingCookie*>(data);
}

struct ClearJob {
    std::function<void()> done;
};

void CacheCleared(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ClearJob> job(static_cast<ClearJob*>(data));
    webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
    if (job->done) {
        job->done();
    }
}

gboolean StartClearing(gpointer data) {
    constexpr auto kCaches = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                                 WEBKIT_WEBSITE_DATA_DISK_CACHE);
    // A time span of 0 clears everything, however old.
    webkit_website_data_manager_clear(DataManager(), kCaches, 0, nullptr, CacheCleared, data);
    return G_SOURCE_REMOVE;
}

}  // namespace

WebKitWebContext* SharedContext() {
    static WebKitWebContext* const context = MakeContext();
    return context;
}

}  // namespace gtkbackend::web

namespace platform::web_store {

void InstallCookieSink(const std::wstring& cookieFolder) {
    gtkbackend::web::CookieFolder() = cookieFolder;
    gtkbackend::web::SharedContext();
    platform::cookies::InstallCookieSink(
        [](const std::wstring& address, const std::wstring& name, const std::wstring& data) {
            auto* pending = new gtkbackend::web::PendingCookie{WideToUtf8(address),
                                                               WideToUtf8(name), WideToUtf8(data)};
            // An idle source of the default context runs on the thread that runs the loop.
            g_idle_add_full(G_PRIORITY_DEFAULT, gtkbackend::web::AddPendingCookie, pending,
                            gtkbackend::web::FreePendingCookie);
        });
}

}  // namespace platform::web_store

namespace platform::browser_cache {

void InstallOnThisThread() {}

void ClearCache(std::function<void()> done) {
    auto* job = new gtkbackend::web::ClearJob{std::move(done)};
    g_idle_add_full(G_PRIORITY_DEFAULT, gtkbackend::web::StartClearing, job, nullptr);
}

}  // namespace platform::browser_cache
