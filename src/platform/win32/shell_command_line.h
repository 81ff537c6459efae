// Windows command lines: a process receives one string, which its C run-time splits into
// arguments (the rules of CommandLineToArgvW). These build that string so that every argument
// arrives unchanged. Pure functions, no Win32 call.
#pragma once

#include <string>
#include <vector>

namespace platform::shell {

// One argument, quoted when it is empty or holds a space, tab, line break or quote: inside the
// quotes a quote is escaped with a backslash, and backslashes are doubled where they precede a
// quote (or the closing quote); other backslashes stay single.
std::wstring QuoteArgument(const std::wstring& argument);

// The arguments alone, each quoted as needed, separated by single spaces.
std::wstring JoinArguments(const std::vector<std::wstring>& arguments);

// The program (always in quotes: its name ends at the next quote, backslashes are not escapes)
// followed by the arguments. False when the program is empty or holds a quote or a NUL, which
// no file name may; an argument holding a NUL is refused too.
bool BuildCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      std::wstring& out);

// True for an address that names a web scheme (http or https, in any case), the only ones
// handed to the shell to open: anything else, a path to a program included, would run it.
bool IsWebAddress(const std::wstring& address);

}  // namespace platform::shell
