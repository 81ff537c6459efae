// The web-engine port on Windows: the one place that chooses the engine behind it.
//
// Today that is the WebBrowser control (web_mshtml.cpp), which every Windows has. An engine
// over WebView2 joins as a second EngineKind once its SDK can be had: chosen when its runtime
// is installed, with the WebBrowser control as the fallback, so that the layers above never
// learn which one runs.
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win32/system.h"

#include <ole2.h>

#include "platform/web.h"
#include "platform/win32/web_backends.h"
#include "platform/win32/web_document_mode.h"

namespace platform::win32::web {
namespace {

enum class EngineKind {
    kBrowserControl,
};

EngineKind ChosenEngine() {
    return EngineKind::kBrowserControl;
}

// The thread that binds the control's libraries ahead of the first engine. Joined by the
// first CreateWebEngine, or at the end of the program.
struct Preload {
    std::thread thread;
    ~Preload() {
        if (thread.joinable()) {
            thread.join();
        }
    }
};

Preload& ThePreload() {
    static Preload preload;
    return preload;
}

}  // namespace

void PreloadBrowserControl() {
    Preload& preload = ThePreload();
    static std::once_flag started;
    std::call_once(started, [&preload] {
        // Before the libraries load, so that the control finds the document mode it reads.
        EnsureIe11DocumentMode();
        preload.thread = std::thread([] {
            const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            // Kept loaded: the engines on the user-interface thread use the same copies.
            ::LoadLibraryW(L"ieframe.dll");
            ::LoadLibraryW(L"mshtml.dll");
            if (SUCCEEDED(com)) {
                ::CoUninitialize();
            }
        });
    });
}

void AwaitBrowserControlPreload() {
    Preload& preload = ThePreload();
    if (preload.thread.joinable()) {
        preload.thread.join();
    }
}

}  // namespace platform::win32::web

namespace platform::web {

std::unique_ptr<IWebEngine> CreateWebEngine(port::HWND parent, const port::RECT& bounds,
                                            IWebEngineEvents& events) {
    namespace backend = platform::win32::web;
    switch (backend::ChosenEngine()) {
        case backend::EngineKind::kBrowserControl:
            backend::EnsureIe11DocumentMode();
            backend::AwaitBrowserControlPreload();
            return backend::CreateBrowserControlEngine(parent, bounds, events);
    }
    return nullptr;
}

void PreloadWebEngine() {
    namespace backend = platform::win32::web;
    switch (backend::ChosenEngine()) {
        case backend::EngineKind::kBrowserControl:
            backend::PreloadBrowserControl();
            break;
    }
}

}  // namespace platform::web
