#include "web_view_scenario.h"

#include "browser/browser_view.h"

struct ViewUnderTest::Parts {
    explicit Parts(ViewUnderTest& owner) : test(owner) {}
    void OnWebNotify(unsigned code, unsigned /*wparam*/, intptr_t /*lparam*/) {
        test.notifications.push_back({code, view.GetCurrentUrl()});
        if (code == WN_BEFORE_NAVIGATE && test.bCancelNext) {
            view.m_bCancelNavigation = true;
        }
    }
    ViewUnderTest& test;
    CBrowserView view;
};

ViewUnderTest::ViewUnderTest(void* parent) : m_parts(std::make_unique<Parts>(*this)) {
    if (m_parts->view.Create(static_cast<HWND>(parent), RECT{0, 0, 300, 200}, L"about:blank")) {
        m_parts->view.WebNotify().AddHandler(m_parts.get(), &Parts::OnWebNotify);
        m_parts->view.m_bBlockNewWindows = true;
    }
}

ViewUnderTest::~ViewUnderTest() = default;

bool ViewUnderTest::IsCreated() const {
    return m_parts->view.IsCreated();
}

bool ViewUnderTest::Navigate(const std::wstring& address) {
    return m_parts->view.Navigate(address, std::string());
}
