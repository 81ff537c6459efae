// Installer signature check with libsodium: Ed25519ph over the content, trailer at the end.
#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/signature.h"
#include "util/text.h"

namespace platform::signature {
namespace {

bool ParseKey(const std::string& hex, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES]) {
    size_t length = 0;
    return hex.size() == 2 * crypto_sign_PUBLICKEYBYTES &&
           sodium_hex2bin(key, sizeof(key), hex.data(), hex.size(), nullptr, &length, nullptr) ==
               0 &&
           length == sizeof(key);
}

}  // namespace

bool VerifyFile(const std::wstring& path, const std::string& publisherKeyHex) {
    if (sodium_init() < 0) {
        return false;
    }
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (!ParseKey(publisherKeyHex, key)) {
        return false;
    }
    FILE* file = std::fopen(WideToUtf8(path).c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bool ok = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size >= static_cast<long>(kTrailerBytes) && std::fseek(file, 0, SEEK_SET) == 0) {
            const long content = size - static_cast<long>(kTrailerBytes);
            crypto_sign_state state;
            crypto_sign_init(&state);
            std::vector<unsigned char> buffer(64 * 1024);
            long left = content;
            bool readOk = true;
            while (left > 0) {
                const size_t want = static_cast<size_t>(
                    left < static_cast<long>(buffer.size()) ? left : buffer.size());
                if (std::fread(buffer.data(), 1, want, file) != want) {
                    readOk = false;
                    break;
                }
                crypto_sign_update(&state, buffer.data(), want);
                left -= static_cast<long>(want);
            }
            unsigned char trailer[kTrailerBytes];
            if (readOk && std::fread(trailer, 1, sizeof(trailer), file) == sizeof(trailer) &&
                std::memcmp(trailer + kSignatureBytes, kTrailerMagic, 8) == 0) {
                ok = crypto_sign_final_verify(&state, trailer, key) == 0;
            }
        }
    }
    std::fclose(file);
    return ok;
}

}  // namespace platform::signature
