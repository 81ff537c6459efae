// The installer signature's trailer, checked the same way by every backend: each brings the
// reading of its own open file, this checks what it reads with libsodium.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::signature {

// Reads exactly size bytes at offset of the open file; false on an error or a file that ended
// early.
using ReadAtFunction = std::function<bool(unsigned char* data, std::size_t size, uint64_t offset)>;

// Verifies a file of fileSize bytes whose trailer is signed with the publisher's key (64
// hexadecimal characters): Ed25519ph over the magic, the signed version and the content. On
// success the signed version. The caller checks afterwards that the file kept its size.
bool VerifyTrailer(uint64_t fileSize, const ReadAtFunction& readAt,
                   const std::string& publisherKeyHex, std::string& version);

}  // namespace platform::signature
