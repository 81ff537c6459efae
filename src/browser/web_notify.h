// Browser notifications: a browser view reports what happens in its page as numbered events
// (code, wparam, lparam) to the member functions its owning window subscribed.
//
// The event source owns its handlers and deletes them when it is destroyed; a handler only
// refers to its subscriber, which outlives the source. There is no unsubscription.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Notification codes. lparam is the firing CBrowserView, except for WN_TITLE_CHANGE.
// A document of the recorded top frame finished loading.
inline constexpr unsigned WN_DOCUMENT_COMPLETE = 0;
// A navigation failed for a reason other than an abort; the view has cancelled it.
inline constexpr unsigned WN_NAVIGATE_ERROR = 1;
// The page asks for its external scripting object; wparam is the slot to store one in.
inline constexpr unsigned WN_GET_EXTERNAL = 2;
// A navigation is about to start; the view's current address is its target. A handler may
// cancel it by setting the view's m_bCancelNavigation.
inline constexpr unsigned WN_BEFORE_NAVIGATE = 7;
// The first commit after the view's Navigate whose address is not "about:blank".
inline constexpr unsigned WN_NAVIGATE_COMPLETE = 8;
// The page title changed; lparam is the new title, a NUL-terminated wide string that is valid
// only during the call.
inline constexpr unsigned WN_TITLE_CHANGE = 9;
// A navigation was cancelled and diverted; the view's current address is to be opened in the
// external browser.
inline constexpr unsigned WN_OPEN_EXTERNAL = 10;
// The process that ran the page has ended (crash, memory limit, killed): the view shows no live
// page until its owner navigates or refreshes it again.
inline constexpr unsigned WN_PAGE_GONE = 11;

// Handler interface: one subscription of a window to a browser view.
class ICWebNotifyEventHandler {
public:
    virtual void OnWebNotify(unsigned code, unsigned wparam, intptr_t lparam) = 0;
    virtual ~ICWebNotifyEventHandler() = default;
};

// Binds a subscriber object and one of its member functions. The object is not owned.
template <class T, class PMF, class I>
class CEventHandler : public I {
public:
    CEventHandler(T* pObject, PMF pfn) : m_pObject(pObject), m_pfn(pfn) {}

    void OnWebNotify(unsigned /*code*/, unsigned /*wparam*/, intptr_t /*lparam*/) override {}

protected:
    T* m_pObject;
    PMF m_pfn;
};

// Passes every notification unchanged to the bound member function.
template <class T, class PMF>
class CCWebNotifyEventHandler : public CEventHandler<T, PMF, ICWebNotifyEventHandler> {
public:
    using CEventHandler<T, PMF, ICWebNotifyEventHandler>::CEventHandler;

    void OnWebNotify(unsigned code, unsigned wparam, intptr_t lparam) override {
        T* const pObject = this->m_pObject;
        const PMF pfn = this->m_pfn;
        if (pObject != nullptr && pfn != nullptr) {
            (pObject->*pfn)(code, wparam, lparam);
        }
    }
};

// What Fire applies to each stored handler.
class FCWebNotifyEventHandler {
public:
    FCWebNotifyEventHandler(unsigned code, unsigned wparam, intptr_t lparam)
        : m_nCode(code), m_nWparam(wparam), m_nLparam(lparam) {}

    void operator()(ICWebNotifyEventHandler* pHandler) const {
        if (pHandler != nullptr) {
            pHandler->OnWebNotify(m_nCode, m_nWparam, m_nLparam);
        }
    }

private:
    unsigned m_nCode;
    unsigned m_nWparam;
    intptr_t m_nLparam;
};

// Event source: the subscriptions in the order they were added, owned.
template <template <class, class> class THandler, class TFire, class TInterface>
class CFEvent {
public:
    CFEvent() = default;
    CFEvent(const CFEvent&) = delete;
    CFEvent& operator=(const CFEvent&) = delete;
    virtual ~CFEvent() = default;

    template <class T>
    void AddHandler(T* pObject, void (T::*pfn)(unsigned, unsigned, intptr_t)) {
        m_handlers.push_back(
            std::make_unique<THandler<T, void (T::*)(unsigned, unsigned, intptr_t)>>(pObject, pfn));
    }

    // Calls every handler once, in subscription order, before returning. Handlers added during
    // the call are first called by the next Fire.
    void Fire(unsigned code, unsigned wparam, intptr_t lparam) {
        const TFire fire(code, wparam, lparam);
        const std::size_t count = m_handlers.size();
        for (std::size_t i = 0; i < count; ++i) {
            fire(m_handlers[i].get());
        }
    }

private:
    std::vector<std::unique_ptr<TInterface>> m_handlers;
};

// The event source of a browser view.
class CWebNotify
    : public CFEvent<CCWebNotifyEventHandler, FCWebNotifyEventHandler, ICWebNotifyEventHandler> {
public:
    ~CWebNotify() override = default;
};
