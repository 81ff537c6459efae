// The buttons of a message box and its default one, from the box's type (MB_OK, MB_OKCANCEL,
// MB_YESNOCANCEL, MB_YESNO and MB_DEFBUTTON1..3). Every backend's boxes take their buttons from
// here, and a box that nobody can answer (the message-only window system, a box that closes
// without an answer) answers with the default one. The numbers are the window port's (and
// Win32's), written out so that this header serves a backend whether or not it sees the port's
// names or the system's macros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::common {

inline constexpr uint32_t kMessageBoxButtonsMask = 0x0000000F;
inline constexpr uint32_t kMessageBoxOkCancel = 0x00000001;
inline constexpr uint32_t kMessageBoxYesNoCancel = 0x00000003;
inline constexpr uint32_t kMessageBoxYesNo = 0x00000004;
inline constexpr uint32_t kMessageBoxDefaultMask = 0x00000F00;

inline constexpr int32_t kAnswerOk = 1;
inline constexpr int32_t kAnswerCancel = 2;
inline constexpr int32_t kAnswerYes = 6;
inline constexpr int32_t kAnswerNo = 7;

// The answers of the box's buttons, in their order on the box; an unknown button set is OK alone.
inline std::vector<int32_t> MessageBoxAnswers(uint32_t type) {
    switch (type & kMessageBoxButtonsMask) {
        case kMessageBoxOkCancel:
            return {kAnswerOk, kAnswerCancel};
        case kMessageBoxYesNoCancel:
            return {kAnswerYes, kAnswerNo, kAnswerCancel};
        case kMessageBoxYesNo:
            return {kAnswerYes, kAnswerNo};
        default:
            return {kAnswerOk};
    }
}

// Which of those buttons is the default: MB_DEFBUTTON2 the second, and so on; the first when the
// type names a button the box does not have.
inline std::size_t MessageBoxDefaultIndex(uint32_t type) {
    const std::size_t index = (type & kMessageBoxDefaultMask) >> 8;
    return index < MessageBoxAnswers(type).size() ? index : 0;
}

// The answer of the default button.
inline int32_t MessageBoxDefaultAnswer(uint32_t type) {
    return MessageBoxAnswers(type)[MessageBoxDefaultIndex(type)];
}

}  // namespace platform::common
