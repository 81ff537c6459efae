// PNG decoding and encoding over the Windows Imaging Component.
//
// The decoder keeps the Linux backend's rules, which are libpng's: the alpha flag comes from
// the file (an alpha channel or a transparency chunk), not from the pixel format WIC happens to
// pick, and a file whose critical chunks are damaged, cut short or missing fails as a whole,
// however much of it WIC would draw. So the chunk structure is checked here first; WIC then
// only turns the pixels into straight (not premultiplied) BGRA.
//
// COM is initialised on the calling thread for the length of each call where it is not yet
// (pictures are also decoded on worker threads); a thread already in a single-threaded
// apartment is used as it is.
#include "platform/win32/system.h"

#include <wincodec.h>

#include <array>
#include <cstring>
#include <limits>

#include "platform/image.h"
#include "platform/win32/com_ptr.h"

namespace platform::image {

using port::CImage;

namespace {

using platform::win32::ComPtr;

class ComScope {
public:
    ComScope() {
        const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        m_bInitialised = SUCCEEDED(hr);
        // RPC_E_CHANGED_MODE: the thread is in a single-threaded apartment, which serves too.
        m_bUsable = m_bInitialised || hr == RPC_E_CHANGED_MODE;
    }
    ~ComScope() {
        if (m_bInitialised) {
            ::CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Usable() const { return m_bUsable; }

private:
    bool m_bInitialised = false;
    bool m_bUsable = false;
};

bool MakeFactory(ComPtr<IWICImagingFactory>& factory) {
    return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IWICImagingFactory,
                                        reinterpret_cast<void**>(factory.Out())));
}

uint32_t ReadBe32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

bool IsCritical(const uint8_t* type) {
    return (type[0] & 0x20) == 0;
}

// Walks the chunks up to IEND or the end of the bytes: IHDR first, the critical chunks with a
// right checksum, image data present. Reports whether the picture carries alpha.
bool CheckPngStructure(std::span<const uint8_t> bytes, bool& hasAlpha) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        return false;
    }
    hasAlpha = false;
    bool first = true;
    bool data = false;
    size_t at = 8;
    for (;;) {
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t length = bytes.size() - at >= 12 ? ReadBe32(chunk) : 0;
        if (bytes.size() - at < 12 || length > 0x7FFFFFFFu || length > bytes.size() - at - 12) {
            // A file that stops after its image data is whole enough, as libpng reads it;
            // whether the data holds every row is the decoder's to find.
            return data;
        }
        const uint8_t* type = chunk + 4;
        const uint8_t* body = chunk + 8;
        if (IsCritical(type) && Crc32(type, length + 4) != ReadBe32(body + length)) {
            return false;
        }
        if (first) {
            // Width, height, bit depth, colour type, compression, filter, interlace.
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) {
                return false;
            }
            hasAlpha = (body[9] & 4) != 0;
            first = false;
        } else if (std::memcmp(type, "tRNS", 4) == 0 && !data) {
            // Transparency counts only before the image data, as for libpng.
            hasAlpha = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            data = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return data;
        }
        at += 12 + static_cast<size_t>(length);
    }
}

bool ReadFrame(IWICImagingFactory* factory, std::span<const uint8_t> bytes, bool hasAlpha,
               CImage& image) {
    if (bytes.size() > std::numeric_limits<DWORD>::max()) {
        return false;
    }
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICBitmapSource> converted;
    if (FAILED(factory->CreateStream(stream.Out())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size()))) ||
        FAILED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.Out())) ||
        FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)) ||
        FAILED(decoder->GetFrame(0, frame.Out())) ||
        FAILED(
            ::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Get(), converted.Out()))) {
        return false;
    }
    UINT width = 0;
    UINT height = 0;
    if (FAILED(converted->GetSize(&width, &height)) || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        !image.Create(static_cast<int32_t>(width), static_cast<int32_t>(height), hasAlpha ? 32 : 24,
                      hasAlpha)) {
        return false;
    }
    const UINT pitch = static_cast<UINT>(image.GetPitch());
    const UINT size = pitch * height;
    if (FAILED(converted->CopyPixels(nullptr, pitch, size, image.GetBits()))) {
        image.Destroy();
        return false;
    }
    if (!hasAlpha) {
        for (UINT i = 3; i < size; i += 4) {
            image.GetBits()[i] = 255;
        }
    }
    return true;
}

// The picture's rows as the encoder takes them: BGR for 24 bits, straight BGRA otherwise.
std::vector<uint8_t> EncoderRows(const CImage& image, bool alpha, bool premultiplied) {
    const int32_t w = image.GetWidth();
    const int32_t h = image.GetHeight();
    const size_t channels = alpha ? 4 : 3;
    std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * channels);
    uint8_t* dst = rows.data();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = image.GetPixelAddress(0, y);
        for (int32_t x = 0; x < w; ++x, src += 4) {
            const uint8_t a = src[3];
            for (int c = 0; c < 3; ++c) {
                uint8_t v = src[c];
                if (alpha && premultiplied) {
                    if (a == 0) {
                        v = 0;
                    } else {
                        const unsigned u = (v * 255u + a / 2u) / a;
                        v = static_cast<uint8_t>(u > 255 ? 255 : u);
                    }
                }
                *dst++ = v;
            }
            if (alpha) {
                *dst++ = a;
            }
        }
    }
    return rows;
}

bool WritePng(IWICImagingFactory* factory, const CImage& image, bool premultiplied,
              std::vector<uint8_t>& out) {
    const bool alpha = image.GetBPP() == 32 && image.HasAlpha();
    const std::vector<uint8_t> rows = EncoderRows(image, alpha, premultiplied);
    const UINT width = static_cast<UINT>(image.GetWidth());
    const UINT height = static_cast<UINT>(image.GetHeight());
    const UINT stride = width * (alpha ? 4 : 3);

    ComPtr<IStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.Out())) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.Out(), options.Out())) ||
        FAILED(frame->Initialize(options.Get())) || FAILED(frame->SetSize(width, height))) {
        return false;
    }
    const WICPixelFormatGUID wanted =
        alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    WICPixelFormatGUID format = wanted;
    // The encoder may answer with the nearest format it has; only the one asked for is right.
    if (FAILED(frame->SetPixelFormat(&format)) || !::IsEqualGUID(format, wanted) ||
        FAILED(frame->WritePixels(height, stride, static_cast<UINT>(rows.size()),
                                  const_cast<BYTE*>(rows.data()))) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit())) {
        return false;
    }
    HGLOBAL memory = nullptr;
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) ||
        FAILED(::GetHGlobalFromStream(stream.Get(), &memory)) || stat.cbSize.QuadPart == 0 ||
        stat.cbSize.QuadPart > ::GlobalSize(memory)) {
        return false;
    }
    const void* data = ::GlobalLock(memory);
    if (!data) {
        return false;
    }
    const auto* begin = static_cast<const uint8_t*>(data);
    out.assign(begin, begin + static_cast<size_t>(stat.cbSize.QuadPart));
    ::GlobalUnlock(memory);
    return true;
}

}  // namespace

bool DecodePng(std::span<const uint8_t> bytes, CImage& image) {
    image.Destroy();
    bool hasAlpha = false;
    if (!CheckPngStructure(bytes, hasAlpha)) {
        return false;
    }
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    if (!com.Usable() || !MakeFactory(factory) ||
        !ReadFrame(factory.Get(), bytes, hasAlpha, image)) {
        image.Destroy();
        return false;
    }
    return true;
}

bool EncodePng(const CImage& image, bool premultiplied, std::vector<uint8_t>& out) {
    out.clear();
    if (image.IsNull()) {
        return false;
    }
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    if (!com.Usable() || !MakeFactory(factory) ||
        !WritePng(factory.Get(), image, premultiplied, out)) {
        out.clear();
        return false;
    }
    return true;
}

bool SavePng(const CImage& image, bool premultiplied, const std::wstring& path) {
    std::vector<uint8_t> bytes;
    if (path.empty() || !EncodePng(image, premultiplied, bytes) ||
        bytes.size() > std::numeric_limits<DWORD>::max()) {
        return false;
    }
    const ::HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    return ::CloseHandle(file) && ok;
}

}  // namespace platform::image
