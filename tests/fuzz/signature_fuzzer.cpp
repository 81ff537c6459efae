// The signature trailer of a downloaded installer: any file, checked against a fixed publisher
// key or against key text from the input, verifies only when it is the one file signed for this
// target (its bytes are below and in the seed corpus); the secret key was thrown away.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "fuzz_check.h"
#include "platform/signature.h"
#include "util/text.h"

namespace {

constexpr char kPublisher[] = "3b8165df45071fd535cd5960dbab072e404753247fa3a609dc5da9f6e8b6c84c";

// "#!/bin/sh\nexit 0\n" with its trailer.
constexpr unsigned char kSigned[] = {
    0x23, 0x21, 0x2f, 0x62, 0x69, 0x6e, 0x2f, 0x73, 0x68, 0x0a, 0x65, 0x78, 0x69, 0x74, 0x20,
    0x30, 0x0a, 0x28, 0xfc, 0x33, 0x67, 0x26, 0x67, 0x9c, 0xeb, 0x8a, 0x5e, 0x29, 0x0e, 0x53,
    0xa4, 0x2b, 0x8a, 0x44, 0xab, 0xcf, 0xac, 0xe9, 0xe9, 0x30, 0xe5, 0x0c, 0x1a, 0xf1, 0x54,
    0xf7, 0xb5, 0x84, 0x90, 0x29, 0xe7, 0x36, 0x2c, 0x33, 0xb2, 0xac, 0x0f, 0xe3, 0x8a, 0xf1,
    0x54, 0x47, 0xd8, 0x8b, 0x1b, 0xa5, 0x34, 0x70, 0xb5, 0x3a, 0xca, 0xa4, 0xd2, 0x0a, 0x92,
    0xac, 0x03, 0xe9, 0x2e, 0xb3, 0x05, 0x42, 0x52, 0x53, 0x49, 0x47, 0x76, 0x31, 0x0a};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string key =
        in.ConsumeBool() ? std::string(kPublisher) : in.ConsumeRandomLengthString(70);
    const std::string file = in.ConsumeRemainingBytesAsString();
    const std::string path = fuzz::ScratchDir() + "/installer.exe";
    fuzz::PutFile(path, file);
    if (platform::signature::VerifyFile(Utf8ToWide(path), key)) {
        FUZZ_CHECK(file.size() == sizeof(kSigned) &&
                   std::memcmp(file.data(), kSigned, sizeof(kSigned)) == 0);
    }
    return 0;
}
