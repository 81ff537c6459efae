// Parsers of the string table and the menu file (their formats are described at the top of
// res/strings.txt and res/menus.txt).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/resources.h"
#include "util/text.h"

namespace platform::resources {

namespace {

// Calls line(text) for every line, without its end ("\n" or "\r\n").
template <typename F>
void ForEachLine(const std::string& text, F line) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view view(text.data() + start, end - start);
        if (!view.empty() && view.back() == '\r') {
            view.remove_suffix(1);
        }
        line(view);
        if (end == text.size()) {
            break;
        }
        start = end + 1;
    }
}

// A decimal number of up to nine digits filling the whole view.
bool ParseNumber(std::string_view view, uint32_t& value) {
    if (view.empty() || view.size() > 9) {
        return false;
    }
    value = 0;
    for (char c : view) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

// "\n", "\t" and "\\" stand for a line break, a tab and a backslash.
std::string Unescape(std::string_view view) {
    std::string out;
    for (size_t i = 0; i < view.size(); ++i) {
        if (view[i] == '\\' && i + 1 < view.size()) {
            const char next = view[i + 1];
            if (next == 'n' || next == 't' || next == '\\') {
                out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : '\\');
                ++i;
                continue;
            }
        }
        out.push_back(view[i]);
    }
    return out;
}

// Splits "<number><TAB><text>"; false when the line is not of that form.
bool SplitNumbered(std::string_view line, uint32_t& number, std::string_view& text) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || !ParseNumber(line.substr(0, tab), number)) {
        return false;
    }
    text = line.substr(tab + 1);
    return true;
}

}  // namespace

std::optional<std::wstring> FindStringIn(const std::string& table, uint32_t id) {
    std::optional<std::wstring> found;
    ForEachLine(table, [&](std::string_view line) {
        uint32_t number = 0;
        std::string_view text;
        if (!found && !line.starts_with('#') && SplitNumbered(line, number, text) && number == id) {
            found = Utf8ToWide(Unescape(text));
        }
    });
    return found;
}

bool FindMenuIn(const std::string& menus, uint32_t id, Menu& menu) {
    bool inMenu = false;
    bool found = false;
    Menu result;
    result.id = id;
    ForEachLine(menus, [&](std::string_view line) {
        if (line.empty() || line.starts_with('#')) {
            return;
        }
        uint32_t number = 0;
        if (line.starts_with("menu ")) {
            inMenu = !found && ParseNumber(line.substr(5), number) && number == id;
            found = found || inMenu;
            return;
        }
        if (!inMenu) {
            return;
        }
        if (line.starts_with("popup ")) {
            result.popups.push_back(MenuPopup{Utf8ToWide(Unescape(line.substr(6))), {}});
            return;
        }
        std::string_view text;
        if (SplitNumbered(line, number, text) && !result.popups.empty()) {
            result.popups.back().items.push_back(MenuItem{number, Utf8ToWide(Unescape(text))});
        }
    });
    if (found) {
        menu = std::move(result);
    }
    return found;
}

}  // namespace platform::resources
