# libsodium for the Windows build: Debian ships no MinGW build of it, so its source package
# (with Debian's patches) is compiled here as a static library, target brisel_sodium. The
# bootstrap (scripts/bootstrap test) unpacks it once, with scripts/fetch-debian-source, into the
# cache of sources outside the tree: $BRISEL_SOURCE_CACHE, else $XDG_CACHE_HOME/brisel-sources,
# else ~/.cache/brisel-sources. Configuring fetches nothing.
#
# Every C file of the library is compiled with what its configure script finds for
# x86_64-w64-mingw32 and GCC that the portable code uses: little endian, 128-bit integers (the
# faster field arithmetic of Ed25519) and thread-local storage. The instruction-set variants
# (SSE, AVX) are left out, so the library picks its portable implementations at run time; the
# random numbers come from RtlGenRandom (advapi32).
if(NOT "$ENV{BRISEL_SOURCE_CACHE}" STREQUAL "")
  set(brisel_source_cache "$ENV{BRISEL_SOURCE_CACHE}")
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(brisel_source_cache "$ENV{XDG_CACHE_HOME}/brisel-sources")
else()
  set(brisel_source_cache "$ENV{HOME}/.cache/brisel-sources")
endif()
set(BRISEL_LIBSODIUM_SOURCE ${brisel_source_cache}/libsodium CACHE PATH
    "Unpacked Debian source package of libsodium for the Windows build")

if(NOT EXISTS ${BRISEL_LIBSODIUM_SOURCE}/.debian-source)
  message(FATAL_ERROR "libsodium's Debian sources are not in ${BRISEL_LIBSODIUM_SOURCE}: "
                      "run scripts/bootstrap (or scripts/fetch-debian-source libsodium ${BRISEL_LIBSODIUM_SOURCE})")
endif()
file(READ ${BRISEL_LIBSODIUM_SOURCE}/.debian-source brisel_sodium_release)
string(STRIP "${brisel_sodium_release}" brisel_sodium_release)
message(STATUS "libsodium for Windows: ${brisel_sodium_release}")

set(sodium_root ${BRISEL_LIBSODIUM_SOURCE}/src/libsodium)
file(GLOB_RECURSE sodium_sources ${sodium_root}/*.c)

# The public headers, beside sodium/version.h made from its template with the numbers that
# configure.ac gives (version.h includes its neighbours by their bare names).
file(STRINGS ${BRISEL_LIBSODIUM_SOURCE}/configure.ac sodium_init REGEX "^AC_INIT\\(")
string(REGEX REPLACE "^AC_INIT\\(\\[libsodium\\],\\[([^]]+)\\].*" "\\1" VERSION "${sodium_init}")
file(STRINGS ${BRISEL_LIBSODIUM_SOURCE}/configure.ac sodium_major REGEX "^SODIUM_LIBRARY_VERSION_MAJOR=")
file(STRINGS ${BRISEL_LIBSODIUM_SOURCE}/configure.ac sodium_minor REGEX "^SODIUM_LIBRARY_VERSION_MINOR=")
string(REGEX REPLACE ".*=" "" SODIUM_LIBRARY_VERSION_MAJOR "${sodium_major}")
string(REGEX REPLACE ".*=" "" SODIUM_LIBRARY_VERSION_MINOR "${sodium_minor}")
set(SODIUM_LIBRARY_MINIMAL_DEF "")
set(sodium_generated ${CMAKE_BINARY_DIR}/sodium-include)
file(COPY ${sodium_root}/include/sodium.h ${sodium_root}/include/sodium DESTINATION ${sodium_generated}
     PATTERN "*.in" EXCLUDE PATTERN "private" EXCLUDE)
configure_file(${sodium_root}/include/sodium/version.h.in ${sodium_generated}/sodium/version.h @ONLY)

add_library(brisel_sodium STATIC ${sodium_sources})
target_include_directories(brisel_sodium SYSTEM PUBLIC ${sodium_generated})
target_include_directories(brisel_sodium PRIVATE ${sodium_generated}/sodium ${sodium_root}/include/sodium)
target_compile_definitions(brisel_sodium PUBLIC SODIUM_STATIC=1
                           PRIVATE CONFIGURED=1 NATIVE_LITTLE_ENDIAN=1 HAVE_TI_MODE=1 TLS=_Thread_local)
target_link_libraries(brisel_sodium PRIVATE advapi32)
