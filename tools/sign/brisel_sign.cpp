// brisel-sign: makes publisher key pairs and signs installers for the client's upgrade check.
//
//   brisel-sign keygen SECRET_FILE PUBLIC_FILE   new key pair; the public key as 64 hex digits
//   brisel-sign sign SECRET_FILE VERSION IN OUT  copies IN to OUT with the signature trailer
//                                                for VERSION (the dotted text, e.g. 3.0.1.0)
//   brisel-sign verify PUBLIC_HEX FILE           exit 0 when FILE carries a valid signature;
//                                                prints the version it was signed for
//
// The trailer is described in platform/signature.h and docs/SIGNATURE.md.
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/signature.h"
#include "util/text.h"

namespace {

// Creates signing keys, appends signature trailers to files and checks them, one command per run.
// Keys and installers are read whole into memory and written back through a temporary file.
// Signing hashes the trailer magic, the version field and the content, so the version is bound to
// the bytes it was signed with. Failures in key making and signing pass through one helper that
// prints the reason and yields exit code 1, while wrong usage ends with 2.
int Fail(const std::string& message) {
    std::fprintf(stderr, "brisel-sign: %s\n", message.c_str());
    return 1;
}

// Replaces what out held. An empty file succeeds with an empty vector; after a read error out may
// hold part of the file.
bool ReadAll(const std::string& path, std::vector<unsigned char>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    out.clear();
    unsigned char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
        out.insert(out.end(), buffer, buffer + n);
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before the file is closed.
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// Writes to a temporary name beside the target and renames it, so the target keeps its old content
// until the new file is complete.
bool WriteAll(const std::string& path, const void* data, size_t size, mode_t mode) {
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose is tested first so that the file is closed even after a short write, and because
    // buffered data may fail only then. The mode is set before the rename, so the target appears
    // with its final permissions.
    if (std::fclose(f) != 0 || !ok || chmod(tmp.c_str(), mode) != 0 ||
        std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

int Keygen(const std::string& secretPath, const std::string& publicPath) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // Two digits per byte plus the terminator: 32 key bytes need 65 characters.
    char hex[2 * crypto_sign_PUBLICKEYBYTES + 1];
    sodium_bin2hex(hex, sizeof(hex), pk, sizeof(pk));
    std::string pub = std::string(hex) + "\n";
    if (!WriteAll(secretPath, sk, sizeof(sk), 0600)) {
        return Fail("cannot write the secret key to " + secretPath);
    }
    if (!WriteAll(publicPath, pub.data(), pub.size(), 0644)) {
        return Fail("cannot write the public key to " + publicPath);
    }
    // A plain memset could be optimised away here, since sk is not read again.
    sodium_memzero(sk, sizeof(sk));
    return 0;
}

int Sign(const std::string& secretPath, const std::string& version, const std::string& inPath,
         const std::string& outPath) {
    namespace sig = platform::signature;
    if (!sig::IsSignableVersion(version)) {
        return Fail("not a version that can be signed (1 to 32 printable characters): " + version);
    }
    std::vector<unsigned char> sk;
    // The size check matters because libsodium reads a fixed number of key bytes from the bare
    // pointer.
    if (!ReadAll(secretPath, sk) || sk.size() != crypto_sign_SECRETKEYBYTES) {
        return Fail("not a secret key file: " + secretPath);
    }
    std::vector<unsigned char> content;
    if (!ReadAll(inPath, content)) {
        return Fail("cannot read " + inPath);
    }
    const std::string field = sig::VersionField(version);
    const auto* magic = reinterpret_cast<const unsigned char*>(sig::kTrailerMagic);
    const auto* fieldBytes = reinterpret_cast<const unsigned char*>(field.data());
    crypto_sign_state state;
    crypto_sign_init(&state);
    // The multi-part result depends on the order of the bytes fed in, so a verifier has to use the
    // same order: magic, version field, content.
    crypto_sign_update(&state, magic, sig::kMagicBytes);
    crypto_sign_update(&state, fieldBytes, sig::kVersionBytes);
    crypto_sign_update(&state, content.data(), content.size());
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_final_create(&state, signature, nullptr, sk.data());
    sodium_memzero(sk.data(), sk.size());
    // The file order differs from the signed order: content, signature, version field, magic last.
    // Appending must wait until the content has been hashed.
    content.insert(content.end(), signature, signature + sizeof(signature));
    content.insert(content.end(), fieldBytes, fieldBytes + sig::kVersionBytes);
    content.insert(content.end(), magic, magic + sig::kMagicBytes);
    struct stat st {};
    // Takes over the input's permission bits, so an executable installer stays executable; 0644
    // applies when stat fails.
    const mode_t mode = stat(inPath.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644;
    if (!WriteAll(outPath, content.data(), content.size(), mode)) {
        return Fail("cannot write " + outPath);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // sodium_init must come before other libsodium calls; it returns 1, not an error, when already
    // initialised.
    if (sodium_init() < 0) {
        return Fail("libsodium could not start");
    }
    // A missing command becomes an empty string, which, like a wrong argument count, falls through
    // to the usage text.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen" && argc == 4) {
        return Keygen(argv[2], argv[3]);
    }
    if (command == "sign" && argc == 6) {
        return Sign(argv[2], argv[3], argv[4], argv[5]);
    }
    if (command == "verify" && argc == 4) {
        std::string version;
        const bool ok = platform::signature::VerifyFile(Utf8ToWide(argv[3]), argv[2], version);
        std::printf("%s\n", ok ? ("valid for version " + version).c_str() : "not valid");
        return ok ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: brisel-sign keygen SECRET_FILE PUBLIC_FILE\n"
                 "       brisel-sign sign SECRET_FILE VERSION IN OUT\n"
                 "       brisel-sign verify PUBLIC_HEX FILE\n");
    return command == "--help" || command == "-h" ? 0 : 2;
}
