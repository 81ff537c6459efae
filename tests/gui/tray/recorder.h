// A window system that only records what is posted to windows and tells a cursor position:
// all that the tray and menu backends ask of the window port.
#pragma once

#include <mutex>
#include <vector>

#include "platform/window.h"

namespace guitest {

class PostRecorder : public IWindowSystem {
public:
    struct Posted {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    PostRecorder() : m_previous(SetWindowSystem(this)) {}
    ~PostRecorder() override { SetWindowSystem(m_previous); }
    PostRecorder(const PostRecorder&) = delete;
    PostRecorder& operator=(const PostRecorder&) = delete;

    bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_posted.push_back({window, message, wParam, lParam});
        return true;
    }

    std::vector<Posted> Take() {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<Posted> taken;
        taken.swap(m_posted);
        return taken;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_posted.size();
    }

private:
    IWindowSystem* m_previous;
    std::mutex m_lock;
    std::vector<Posted> m_posted;
};

// Handles for windows the backends only pass along.
inline HWND FakeWindow(intptr_t n) {
    return reinterpret_cast<HWND>(0x1000 + n);
}

}  // namespace guitest
