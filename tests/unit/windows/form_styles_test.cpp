// Every window's style changes as bit arithmetic on whatever style its window had.
#include <functional>
#include <string>
#include <vector>

#include "login/form_qqlogin.h"
#include "window_fixture.h"
#include "windows/form_game.h"

namespace {

class FormStylesTest : public WindowTest {};

TEST_F(FormStylesTest, StylesAreClearedAndSetBitByBit) {
    CFormBack back(host);
    CFormLogin login(host);
    CFormQQLogin social(host);
    CFormGame game(host);
    struct Row {
        const char* name;
        CVXForm* form;
        std::function<void()> init;
        // Bits missing from keep are cleared before set is added, so a bit named in both ends up
        // set. For the back row, 0xEFFFFFFF becomes 0x6F30FF7F and then 0x6F3AFF7F.
        DWORD keep;  // style AND keep OR set
        DWORD set;
        DWORD exClear;
        DWORD exSet;
    };
    const std::vector<Row> rows = {
        {"back", &back, [&] { back.Init(); }, 0x7F30FF7F, 0xA0000,
         WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE, WS_EX_LAYERED},
        {"login", &login, [&] { login.Init(); }, 0x7F30FF7F, 0xA0000, 0, WS_EX_LAYERED},
        {"social", &social, [&] { social.Init(L"http://qq/", 0); }, 0xFF3AFFFF, 0xA0008, 0, 0},
        {"game", &game, [&] { game.Init(L"http://game/"); }, 0xFF3AFFFF, 0xA0000, 0, 0},
    };
    for (const Row& row : rows) {
        // Starting from 0 shows which bits are added, and starting from nearly all bits shows
        // which are cleared. One base alone would miss half of the changes.
        for (DWORD base : {DWORD{0}, DWORD{0xEFFFFFFF}}) {
            SCOPED_TRACE(testing::Message() << row.name << " " << std::hex << base);
            // The window exists already, so Init keeps it and only changes its styles.
            row.form->m_hWnd = nullptr;
            row.form->SetRect(RECT{0, 0, 100, 100});
            row.form->Create(kTestClass, L"", nullptr, nullptr);
            // The base goes in after Create and before Init, so the styles given at creation do
            // not affect the result.
            SetWindowLong(row.form->GetHwnd(), GWL_STYLE, static_cast<LONG>(base));
            SetWindowLong(row.form->GetHwnd(), GWL_EXSTYLE, static_cast<LONG>(base));
            row.init();
            const auto* window = windows.Find(row.form->GetHwnd());
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->style, (base & row.keep) | row.set);
            // exClear lists the bits to remove and is therefore inverted, while keep is already
            // the mask.
            EXPECT_EQ(window->exStyle, (base & ~row.exClear) | row.exSet);
        }
    }
}

}  // namespace
