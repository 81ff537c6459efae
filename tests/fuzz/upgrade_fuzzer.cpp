// The version decision over any version file: the version number, the upgrade range, the
// decision that joins them and the version an installer must be signed for.
#include <fuzzer/FuzzedDataProvider.h>

#include "app/upgrade.h"
#include "app/version.h"
#include "fuzz_check.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string signedVersion = in.ConsumeRandomLengthString(40);
    const std::wstring current = Utf8ToWide(in.ConsumeRandomLengthString(64));
    const std::wstring last = Utf8ToWide(in.ConsumeRandomLengthString(64));
    const std::wstring range = Utf8ToWide(in.ConsumeRemainingBytesAsString());

    const int32_t latest = VersionNumber(current);
    const bool inRange = IsInUpgradeRange(range);
    FUZZ_CHECK(!range.empty() || inRange);
    const bool upgrade = ShouldUpgrade(current, range, last);
    // An upgrade is offered only to a newer version, not handed over yet, whose range holds us.
    FUZZ_CHECK(upgrade == (latest > CLIENT_VERSION && VersionNumber(last) < latest && inRange));
    // Our own version, alone or as a range around it, is always in range.
    const std::wstring own = std::to_wstring(CLIENT_VERSION);
    FUZZ_CHECK(IsInUpgradeRange(range + L"," + own));
    FUZZ_CHECK(IsInUpgradeRange(own + L"-" + own + L"," + range));
    // A signed installer starts only for the very version announced, and only when it is newer.
    if (AcceptsSignedVersion(signedVersion, current)) {
        FUZZ_CHECK(Utf8ToWide(signedVersion) == current && latest > CLIENT_VERSION);
    }
    FUZZ_CHECK(!AcceptsSignedVersion(signedVersion, own));
    return 0;
}
