// A browser view over the Windows web engine, for the container test, which sees the system's
// headers and so cannot see the view's (they name the ports' types unqualified).
#pragma once

#include <memory>
#include <string>
#include <vector>

class ViewUnderTest {
public:
    // parent is the system's window handle of the view's parent.
    explicit ViewUnderTest(void* parent);
    ~ViewUnderTest();

    bool IsCreated() const;
    // The view's Navigate; handlers of WN_BEFORE_NAVIGATE cancel when bCancelNext is set.
    bool Navigate(const std::wstring& address);

    struct Notification {
        unsigned code;
        std::wstring currentUrl;  // the view's current address at the time
    };
    std::vector<Notification> notifications;
    bool bCancelNext = false;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
