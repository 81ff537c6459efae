#pragma once

// The client's version number: 3.0.0.0 with its dots removed.
inline constexpr int CLIENT_VERSION = 3000;

// The same version as dotted text, as --version prints it.
#define BRISEL_VERSION_TEXT "3.0.0.0"
