# A build for the real platform must not carry the demo platform's endpoints, union account code
# or publisher key: brisel_refuse_demo_settings_in_release stops the configuration of a release
# build (Release, RelWithDebInfo, MinSizeRel) that is not a demo build (BRISEL_DEMO_BUILD off)
# and still has any of them. Debug builds and demo builds take anything.
set(BRISEL_SELF_UPGRADE_VALUE false)
if(BRISEL_SELF_UPGRADE)
  set(BRISEL_SELF_UPGRADE_VALUE true)
endif()

# Whether a host names this machine: the demo platform listens on loopback only.
function(brisel_is_loopback_host host out)
  string(TOLOWER "${host}" lowered)
  if(lowered MATCHES "^(127\\.[0-9.]+|localhost|localhost\\.localdomain|\\[::1\\]|0\\.0\\.0\\.0)(:[0-9]*)?$"
     OR lowered STREQUAL "")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(brisel_refuse_demo_settings_in_release)
  if(BRISEL_DEMO_BUILD OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    return()
  endif()
  set(problems)
  foreach(name PLATFORM LOGIN GAME DOWNLOAD STATS UNION_STATS WECHAT_OPEN)
    brisel_is_loopback_host("${BRISEL_${name}_HOST}" loopback)
    if(loopback)
      list(APPEND problems "BRISEL_${name}_HOST is the demo endpoint '${BRISEL_${name}_HOST}'")
    endif()
  endforeach()
  if(BRISEL_UNION_ACCOUNT_CODE STREQUAL "BRISELDEMO")
    list(APPEND problems "BRISEL_UNION_ACCOUNT_CODE is the demo code BRISELDEMO")
  endif()
  if(NOT BRISEL_TRUSTED_PUBLISHER)
    list(APPEND problems "BRISEL_TRUSTED_PUBLISHER is empty, so the demo publisher key would be trusted")
  endif()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "A release build for the real platform (BRISEL_DEMO_BUILD=OFF) needs "
                        "the platform's own settings:\n  ${text}\n"
                        "Set them, or configure with -DBRISEL_DEMO_BUILD=ON for a demo build.")
  endif()
endfunction()
