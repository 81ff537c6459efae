// brisel-upgrade-helper INSTALLER VERSION
//
// Run as root by pkexec for a client without administrator rights. Opens INSTALLER once,
// copies it into a sealed private copy, verifies that copy against the publisher key built into
// this program, requires it to be signed for VERSION and for a version newer than this client,
// and starts that copy with the installer's switches; it does not wait for the installer. Its
// arguments come from the user, so nothing else is taken from them: no key, no switches.
//
// Exit status: 0 started; 2 usage; 3 not a verified installer for VERSION; 4 it could not start.
#include <brisel_trusted_publisher.h>

#include <string>

#include "app/upgrade.h"
#include "platform/installer.h"
#include "util/text.h"

int main(int argc, char** argv) {
    namespace installer = platform::installer;
    if (argc != 3) {
        return installer::kHelperUsage;
    }
    const std::wstring announced = Utf8ToWide(argv[2]);
    const installer::StartResult result =
        installer::StartVerified(Utf8ToWide(argv[1]), build_config::kTrustedPublisher,
                                 [&](const std::string& signedVersion) {
                                     return AcceptsSignedVersion(signedVersion, announced);
                                 },
                                 {L"/S", L"/VXUPGRADE"});
    switch (result) {
        case installer::StartResult::Started:
            return installer::kHelperStarted;
        case installer::StartResult::NotVerified:
            return installer::kHelperNotVerified;
        default:
            return installer::kHelperFailed;
    }
}
