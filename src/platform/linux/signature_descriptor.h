// Backend-internal: verification of an already open file, for the installer start, which must
// verify the very file it then runs.
#pragma once

#include <string>

namespace platform::signature {

// Verifies the whole of the open regular file fd, reading it with pread (its offset is left as
// it is). The same rules and result as VerifyFile.
bool VerifyDescriptor(int fd, const std::string& publisherKeyHex, std::string& version);

}  // namespace platform::signature
