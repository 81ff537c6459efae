// The picture codecs and the calling thread's COM: a call initialises COM for itself where the
// thread has none and leaves the thread as it found it, in either apartment.
// Beside the system's headers the port's names are qualified, as in the backend.
#define BRISEL_PORT_QUALIFIED
#include "platform/win32/system.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Whether the thread is in an apartment, asked by trying to enter the multithreaded one.
enum class Apartment { None, Single, Multi };

Apartment Current() {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hr == RPC_E_CHANGED_MODE) {
        return Apartment::Single;
    }
    ::CoUninitialize();
    return hr == S_OK ? Apartment::None : Apartment::Multi;
}

TEST(PicturesAndCom, EachThreadKeepsTheApartmentItHad) {
    port::CImage image;
    image.Create(3, 2, 32, true);
    std::vector<uint8_t> png;
    for (DWORD mode : {DWORD{0}, DWORD{COINIT_APARTMENTTHREADED}, DWORD{COINIT_MULTITHREADED}}) {
        Apartment before = Apartment::None, after = Apartment::None;
        bool encoded = false, decoded = false;
        std::thread([&] {
            const bool entered = mode != 0 && SUCCEEDED(::CoInitializeEx(nullptr, mode));
            before = Current();
            encoded = platform::image::EncodePng(image, false, png);
            port::CImage back;
            decoded = platform::image::DecodePng(png, back) && back.GetWidth() == 3;
            after = Current();
            if (entered) {
                ::CoUninitialize();
            }
        }).join();
        EXPECT_TRUE(encoded) << mode;
        EXPECT_TRUE(decoded) << mode;
        EXPECT_EQ(after, before) << mode;
    }
}

}  // namespace
