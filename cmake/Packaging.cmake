# The Debian package (cpack -G DEB in a build tree; scripts/package does the whole road). The
# run-time dependencies come from the program's shared libraries through dpkg-shlibdeps. The
# package has no maintainer scripts: the install and uninstall beacons belong to each user's
# settings, which a script running as root has none of, and the desktop database and icon
# cache are refreshed by the triggers of the packages that own them.
set(BRISEL_PACKAGE_MAINTAINER "Brisel developers <brisel@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brisel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BRISEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the browser game Umbrath")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# A CJK font draws the skin's labels; the GStreamer and sound plugins WebKit asks for stay
# optional.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-wqy-microhei")
# The synopsis is the summary above; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Brisel shows the game platform's login page in a skinned login window on a
picture of the game, opens the game in a window of its own and keeps a tray
icon to hide the game and bring it back. QQ, Weibo and WeChat logins open in
a small window of their own.

The package sends no install or uninstall reports, and when it was built
with the self-upgrade off it leaves updates to the package manager.")

include(CPack)
