// Text and address helpers shared by every layer. Pure functions: no platform calls.
//
// Wide text is std::wstring. Narrow text is std::string holding bytes of the system code page
// (see util/environment.h ToNarrow / ToWide).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends a backslash unless the text is empty or already ends with one.
std::wstring EnsureTrailingBackslash(const std::wstring& text);

// The separator of folder names in this platform's paths.
#ifdef _WIN32
inline constexpr wchar_t kPathSeparator = L'\\';
#else
inline constexpr wchar_t kPathSeparator = L'/';
#endif

// Path form of the above: appends kPathSeparator unless the path is empty or already ends with
// a separator (on Windows '/' counts as one too).
std::wstring EnsureTrailingSeparator(const std::wstring& path);

// Removes every match of pattern, searching on from the point of each removal.
std::wstring EraseAll(const std::wstring& text, const std::wstring& pattern);

// Reads a leading decimal integer like a formatted stream extraction; 0 when none can be read.
int32_t TextToInt(const std::wstring& text);

// Splits at a one-character delimiter; empty pieces are kept except a trailing one.
std::vector<std::wstring> Split(wchar_t delimiter, const std::wstring& text);

// Sixteen bytes as 32 lower-case hexadecimal digits.
std::wstring BytesToHex(const uint8_t (&bytes)[16]);

// The text after the first "key=" anywhere in the address, up to the next '&'; empty when absent.
std::wstring QueryValue(const std::wstring& key, const std::wstring& address);

// Two lower-case hexadecimal digits, high half first.
std::string ByteToHex(uint8_t byte);

// Percent-encodes every byte except 0-9, A-Z, a-z and ~ ! * ( ) '.
std::string UrlEncode(const std::string& text);

// An address as a web engine must receive it: every character outside ASCII becomes the
// percent-encoded UTF-8 of that character ("%E6%B8%A0"); ASCII characters, "%" and any
// existing escapes included, are kept exactly as they are.
std::wstring PercentEncodeNonAscii(const std::wstring& address);

// Value of one hexadecimal digit (either case), or -1 for any other character.
int HexDigitValue(char c);

// Value of two hexadecimal characters (either case).
uint8_t HexPairToByte(char high, char low);

// '+' becomes a space, "%XY" the byte XY; anything else is copied unchanged.
std::string UrlDecode(const std::string& text);

// Conversions between wide text and UTF-8, used at the platform's edges (paths on disk,
// GTK strings). Invalid input never throws: unpaired or invalid units become U+FFFD.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
