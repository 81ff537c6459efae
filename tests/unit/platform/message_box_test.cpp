// The buttons of a message box and its default answer, from the box's type.
#include <gtest/gtest.h>

#include <vector>

#include "platform/common/message_box.h"
#include "platform/window.h"

namespace {

using platform::common::MessageBoxAnswers;
using platform::common::MessageBoxDefaultAnswer;

constexpr UINT kYesNoCancel = 0x00000003;
constexpr UINT kDefaultButton3 = 0x00000200;
constexpr UINT kIconWarning = 0x00000030;

TEST(MessageBoxButtons, TheTypeNamesTheButtonsAndTheDefaultOne) {
    struct Case {
        UINT type;
        std::vector<int32_t> buttons;
        int32_t answer;
    };
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_YESNO, {IDYES, IDNO}, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
        {kYesNoCancel | MB_DEFBUTTON2, {IDYES, IDNO, IDCANCEL}, IDNO},
        {kYesNoCancel | kDefaultButton3, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        // The icon and the other bits leave the buttons as they are.
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, {IDYES, IDNO}, IDNO},
        {MB_OKCANCEL | kIconWarning | 0x00040000, {IDOK, IDCANCEL}, IDOK},
        // A default button the box does not have is its first one.
        {MB_YESNO | kDefaultButton3, {IDYES, IDNO}, IDYES},
        {MB_OK | MB_DEFBUTTON2, {IDOK}, IDOK},
        {MB_OKCANCEL | 0x00000F00, {IDOK, IDCANCEL}, IDOK},
        // Button sets this system does not draw are an OK box.
        {0x00000002, {IDOK}, IDOK},
        {0x0000000F | MB_DEFBUTTON2, {IDOK}, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        EXPECT_EQ(MessageBoxAnswers(c.type), c.buttons);
        EXPECT_EQ(MessageBoxDefaultAnswer(c.type), c.answer);
    }
}

}  // namespace
