// Stand-ins for the ports whose Windows backends are written beside this one, so that the
// program links and its silent runs work until those land. Each block goes with its backend:
//   window     InstallDesktopWindowSystem (none: false), InstallMessageWindowSystem (a real
//              one over message-only windows, which the silent runs need)
//   canvas     CreateImageCanvas (none)
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/system.h"
#include "platform/window_backend.h"

namespace {

using platform::win32::ToPort;
using platform::win32::ToSystem;

// Windows that only receive messages (HWND_MESSAGE): one system class for each of the port's
// classes, whose procedure hands every message to the port's procedure unchanged.
class MessageWindowSystem : public port::IWindowSystem {
public:
    bool RegisterClass(const port::WNDCLASS& c) override {
        if (c.className.empty() || c.lpfnWndProc == nullptr) {
            return false;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        ::WNDCLASSEXW system{};
        system.cbSize = sizeof system;
        system.lpfnWndProc = &Procedure;
        system.hInstance = ::GetModuleHandleW(nullptr);
        system.lpszClassName = c.className.c_str();
        if (::RegisterClassExW(&system) == 0) {
            return false;
        }
        m_classes.push_back({c.className, c.lpfnWndProc});
        return true;
    }

    port::HWND CreateWindowEx(port::DWORD exStyle, const std::wstring& className,
                              const std::wstring& title, port::DWORD style, int32_t x, int32_t y,
                              int32_t width, int32_t height, port::HWND parent,
                              port::HINSTANCE /*instance*/) override {
        port::WNDPROC procedure = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (const auto& [name, proc] : m_classes) {
                if (name == className) {
                    procedure = proc;
                }
            }
        }
        if (procedure == nullptr) {
            return nullptr;
        }
        // An owned window of a message-only window is message-only as well; nothing is shown.
        (void)parent;
        ::HWND window = ::CreateWindowExW(
            exStyle & ~static_cast<::DWORD>(WS_EX_LAYERED), className.c_str(), title.c_str(),
            style & ~static_cast<::DWORD>(WS_VISIBLE | WS_CHILD), x, y, width, height, HWND_MESSAGE,
            nullptr, ::GetModuleHandleW(nullptr), reinterpret_cast<void*>(procedure));
        return ToPort(window);
    }

    bool DestroyWindow(port::HWND window) override { return ::DestroyWindow(ToSystem(window)); }
    bool IsWindow(port::HWND window) override { return ::IsWindow(ToSystem(window)); }
    bool SetWindowText(port::HWND window, const std::wstring& text) override {
        return ::SetWindowTextW(ToSystem(window), text.c_str());
    }
    std::wstring GetWindowText(port::HWND window) override {
        wchar_t text[512] = {};
        ::GetWindowTextW(ToSystem(window), text, 512);
        return text;
    }
    port::LONG GetWindowLong(port::HWND window, int32_t index) override {
        return ::GetWindowLongW(ToSystem(window), index);
    }
    port::LONG SetWindowLong(port::HWND window, int32_t index, port::LONG value) override {
        return ::SetWindowLongW(ToSystem(window), index, value);
    }
    bool PostMessage(port::HWND window, port::UINT message, port::WPARAM wParam,
                     port::LPARAM lParam) override {
        return ::PostMessageW(ToSystem(window), message, wParam, lParam);
    }
    port::LRESULT SendMessage(port::HWND window, port::UINT message, port::WPARAM wParam,
                              port::LPARAM lParam) override {
        return ::SendMessageW(ToSystem(window), message, wParam, lParam);
    }
    port::LRESULT DefWindowProc(port::HWND window, port::UINT message, port::WPARAM wParam,
                                port::LPARAM lParam) override {
        return ::DefWindowProcW(ToSystem(window), message, wParam, lParam);
    }
    void PostQuitMessage(int32_t exitCode) override { ::PostQuitMessage(exitCode); }
    int32_t GetMessage(port::MSG& message, port::HWND window, port::UINT first,
                       port::UINT last) override {
        ::MSG got{};
        const ::BOOL result = ::GetMessageW(&got, ToSystem(window), first, last);
        message = ToPort(got);
        return result;
    }
    bool TranslateMessage(const port::MSG& message) override {
        const ::MSG system = ToSystem(message);
        return ::TranslateMessage(&system);
    }
    port::LRESULT DispatchMessage(const port::MSG& message) override {
        const ::MSG system = ToSystem(message);
        return ::DispatchMessageW(&system);
    }
    int32_t MessageBox(port::HWND /*window*/, const std::wstring& /*text*/,
                       const std::wstring& /*caption*/, port::UINT type) override {
        // A run that shows nothing asks no one: the default button answers.
        const bool second = (type & 0xF00) == 0x100;
        if ((type & 0xF) == MB_YESNO) {
            return second ? IDNO : IDYES;
        }
        return IDOK;
    }

private:
    static ::LRESULT CALLBACK Procedure(::HWND window, ::UINT message, ::WPARAM wParam,
                                        ::LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const ::CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA,
                                reinterpret_cast<::LONG_PTR>(create->lpCreateParams));
        }
        auto procedure =
            reinterpret_cast<port::WNDPROC>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (procedure == nullptr || message == WM_NCCREATE) {
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
        return procedure(ToPort(window), message, wParam, lParam);
    }

    std::mutex m_lock;
    std::vector<std::pair<std::wstring, port::WNDPROC>> m_classes;
};

}  // namespace

namespace platform::window {

bool InstallDesktopWindowSystem() {
    return false;
}

void InstallMessageWindowSystem() {
    static auto* system = new MessageWindowSystem;  // lives as long as the process
    port::SetWindowSystem(system);
}

}  // namespace platform::window

namespace port {

std::unique_ptr<ICanvas> CreateImageCanvas(CImage& /*target*/) {
    return nullptr;
}

}  // namespace port
