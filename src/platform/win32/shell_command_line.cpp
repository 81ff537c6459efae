/*
 * Builds a command line in layers: BuildCommandLine checks all its input first, then quotes the
 * program itself and has JoinArguments pass each argument through QuoteArgument, while
 * IsWebAddress stands apart and only examines text.
 */
#include "platform/win32/shell_command_line.h"

#include <cwctype>

namespace platform::shell {

std::wstring QuoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    // Length of the backslash run read but not yet written, since the character after it decides
    // how many go out.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote gives 1 * 2 + 1 = 3 backslashes, then the quote.
        if (c == L'"') {
            // Each backslash before a quote is doubled, and the quote itself escaped.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before the closing quote are doubled so that it stays a closing quote.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring JoinArguments(const std::vector<std::wstring>& arguments) {
    std::wstring out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            out += L' ';
        }
        out += QuoteArgument(arguments[i]);
    }
    return out;
}

bool BuildCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      std::wstring& out) {
    // The explicit length 2 keeps the NUL in the searched set; a plain literal would end before
    // it.
    if (program.empty() || program.find_first_of(std::wstring(L"\"\0", 2)) != std::wstring::npos) {
        return false;
    }
    for (const std::wstring& argument : arguments) {
        if (argument.find(L'\0') != std::wstring::npos) {
            return false;
        }
    }
    // Written only after every check has passed, so a refused call leaves out unchanged.
    out = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        out += L' ';
        out += JoinArguments(arguments);
    }
    return true;
}

bool IsWebAddress(const std::wstring& address) {
    const std::size_t colon = address.find(L':');
    if (colon == std::wstring::npos) {
        return false;
    }
    std::wstring scheme = address.substr(0, colon);
    for (wchar_t& c : scheme) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return (scheme == L"http" || scheme == L"https") && address.compare(colon, 3, L"://") == 0 &&
           address.size() > colon + 3;
}

}  // namespace platform::shell
