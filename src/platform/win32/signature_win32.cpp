// Installer signature check on Windows: the installer's Authenticode signature, verified by the
// system (WinVerifyTrust with the Authenticode policy, revocation checked along the whole
// chain) from one open handle that nobody can write while it is held; then its signer's
// certificate is compared with the trusted publisher (SHA-256 thumbprint and subject,
// authenticode_publisher.h), and the version the file was signed for is its version
// resource's FileVersion (pe_version.h), which the signature covers. The Ed25519 trailer of the
// Linux client is not read here: a trailer after an Authenticode signature breaks it.
#include "platform/win32/signature_handle.h"

// (system.h first: the SDK's headers below need <windows.h>.)
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/signature.h"
#include "platform/win32/authenticode_publisher.h"
#include "platform/win32/pe_version.h"

namespace platform::signature {
namespace {

// Reads exactly size bytes at offset; false on an error or a file that ended early.
bool ReadAt(::HANDLE file, void* buffer, size_t size, LONGLONG offset) {
    auto* data = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xffffffff);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
        DWORD got = 0;
        if (!::ReadFile(file, data, want, &got, &at) || got == 0) {
            return false;
        }
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

bool FileSize(::HANDLE file, LONGLONG& size) {
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(file, &value)) {
        return false;
    }
    size = value.QuadPart;
    return true;
}

// The subject of a certificate as Windows writes it for people: its parts from the last to
// the first ("CN=..., O=...").
std::wstring SubjectOf(PCCERT_CONTEXT certificate) {
    const DWORD type = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
    const DWORD n =
        ::CertNameToStrW(X509_ASN_ENCODING, &certificate->pCertInfo->Subject, type, nullptr, 0);
    if (n <= 1) {
        return {};
    }
    std::wstring text(n, L'\0');
    ::CertNameToStrW(X509_ASN_ENCODING, &certificate->pCertInfo->Subject, type, text.data(), n);
    text.resize(n - 1);
    return text;
}

bool ThumbprintOf(PCCERT_CONTEXT certificate, std::array<uint8_t, 32>& thumbprint) {
    DWORD size = static_cast<DWORD>(thumbprint.size());
    return ::CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, certificate->pbCertEncoded,
                                   certificate->cbCertEncoded, thumbprint.data(), &size) != FALSE &&
           size == thumbprint.size();
}

// The system's verdict on the file's Authenticode signature (the whole chain to a trusted
// root, revocation included, no user interface), and whether its first signer is the trusted
// publisher.
bool SignedByTrustedPublisher(::HANDLE file, const std::wstring& path,
                              const platform::win32::TrustedPublisher& trusted) {
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const ::HWND noWindow = static_cast<::HWND>(INVALID_HANDLE_VALUE);
    const LONG verdict = ::WinVerifyTrust(noWindow, &action, &data);
    bool trustedSigner = false;
    if (verdict == ERROR_SUCCESS) {
        CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer =
            provider != nullptr ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        if (signer != nullptr && signer->csCertChain > 0 && signer->pasCertChain != nullptr &&
            signer->pasCertChain[0].pCert != nullptr) {
            PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
            std::array<uint8_t, 32> thumbprint{};
            trustedSigner =
                ThumbprintOf(certificate, thumbprint) &&
                platform::win32::IsTrustedSigner(trusted, thumbprint, SubjectOf(certificate));
        }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(noWindow, &action, &data);
    return trustedSigner;
}

}  // namespace

::HANDLE OpenHeld(const std::wstring& path) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos) {
        return INVALID_HANDLE_VALUE;
    }
    const ::HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD notRegular =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & notRegular) != 0) {
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool VerifyHandle(::HANDLE file, const std::wstring& path, const std::string& publisher,
                  std::string& version) {
    version.clear();
    const auto trusted = platform::win32::ParseTrustedPublisher(publisher);
    LONGLONG size = 0;
    if (!trusted || !FileSize(file, size) || size <= 0) {
        return false;
    }
    if (!SignedByTrustedPublisher(file, path, *trusted)) {
        return false;
    }
    // The version resource lies inside what the signature's image digest covers.
    const auto read = [file](uint64_t offset, void* data, size_t length) {
        return ReadAt(file, data, length, static_cast<LONGLONG>(offset));
    };
    const auto fileVersion = platform::win32::ReadFileVersion(static_cast<uint64_t>(size), read);
    if (!fileVersion || !IsSignableVersion(*fileVersion)) {
        return false;
    }
    // Nobody can write the file while the handle is held; a size that changed all the same
    // (a file system that ignores share modes) fails.
    LONGLONG after = 0;
    if (!FileSize(file, after) || after != size) {
        return false;
    }
    version = *fileVersion;
    return true;
}

bool VerifyFile(const std::wstring& path, const std::string& publisher, std::string& version) {
    version.clear();
    const ::HANDLE file = OpenHeld(path);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool ok = VerifyHandle(file, path, publisher, version);
    ::CloseHandle(file);
    return ok;
}

}  // namespace platform::signature
