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
#include <cstring>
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

// The short names Windows writes for the attributes of a subject; others are "OID.<oid>".
std::wstring AttributeName(const char* oid) {
    static const struct {
        const char* oid;
        const wchar_t* name;
    } names[] = {
        {"2.5.4.3", L"CN"},
        {"2.5.4.10", L"O"},
        {"2.5.4.11", L"OU"},
        {"2.5.4.7", L"L"},
        {"2.5.4.8", L"S"},
        {"2.5.4.6", L"C"},
        {"2.5.4.9", L"STREET"},
        {"2.5.4.5", L"SERIALNUMBER"},
        {"2.5.4.4", L"SN"},
        {"2.5.4.42", L"G"},
        {"2.5.4.12", L"T"},
        {"1.2.840.113549.1.9.1", L"E"},
        {"0.9.2342.19200300.100.1.25", L"DC"},
    };
    for (const auto& n : names) {
        if (std::strcmp(oid, n.oid) == 0) {
            return n.name;
        }
    }
    std::wstring text = L"OID.";
    for (const char* c = oid; *c != '\0'; ++c) {
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    }
    return text;
}

// The subject of a certificate as Windows writes it for people, without quotes: its parts
// from the last to the first, "CN=..., O=...", the values of one part joined by " + ". Written
// here from the decoded name, since implementations differ in which values they quote.
std::wstring SubjectOf(PCCERT_CONTEXT certificate) {
    CERT_NAME_INFO* name = nullptr;
    DWORD size = 0;
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_NAME, certificate->pCertInfo->Subject.pbData,
                               certificate->pCertInfo->Subject.cbData, CRYPT_DECODE_ALLOC_FLAG,
                               nullptr, &name, &size)) {
        return {};
    }
    std::wstring text;
    for (DWORD i = name->cRDN; i-- > 0;) {
        const CERT_RDN& rdn = name->rgRDN[i];
        for (DWORD j = 0; j < rdn.cRDNAttr; ++j) {
            CERT_RDN_ATTR& attribute = rdn.rgRDNAttr[j];
            const DWORD n =
                ::CertRDNValueToStrW(attribute.dwValueType, &attribute.Value, nullptr, 0);
            std::wstring value(n, L'\0');
            if (n > 1) {
                ::CertRDNValueToStrW(attribute.dwValueType, &attribute.Value, value.data(), n);
            }
            value.resize(n > 0 ? n - 1 : 0);
            if (!text.empty()) {
                text += j == 0 ? L", " : L" + ";
            }
            text += AttributeName(attribute.pszObjId) + L"=" + value;
        }
    }
    ::LocalFree(name);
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
        // Windows' verdict covers the chain already; Wine's accepts a chain to a root nobody
        // trusts, so the chain's own status is read as well (on Windows it holds none of these
        // after a success).
        const DWORD broken = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                             CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_REVOKED |
                             CERT_TRUST_IS_CYCLIC;
        if (signer != nullptr && signer->pChainContext != nullptr &&
            (signer->pChainContext->TrustStatus.dwErrorStatus & broken) == 0 &&
            signer->csCertChain > 0 && signer->pasCertChain != nullptr &&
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
