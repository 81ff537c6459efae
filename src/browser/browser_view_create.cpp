// Kept apart from the policy so that programs which attach an engine of their own do not
// need the web backend.
#include "browser/browser_view.h"

bool CBrowserView::Create(HWND parent, const RECT& bounds, const std::wstring& address) {
    if (IsCreated()) {
        return false;
    }
    return Attach(platform::web::CreateWebEngine(parent, bounds, *this), address);
}
