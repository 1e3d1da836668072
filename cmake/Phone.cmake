# The phone builds: the same libraries as the desktop (engine, platform,
# game, app), with SDL2, SDL2_mixer, SDL2_ttf, Box2D, pugixml,
# curl (with mbedTLS, except on Apple's systems), libpng, libjpeg-turbo (both
# for the network's pictures; zlib is the system's) and nlohmann-json built from
# their sources, which nothing here fetches: KB_THIRD_PARTY is a folder
# holding one source tree per library, named as below (README.md, "Phones",
# says where they come from). Android's Gradle build (android/) and the Xcode
# generator (ios/) both come through here, and so does scripts/phone-check.sh,
# which takes this same path with the host's compiler.
#
# KB_PHONE_TARGET says which phone's settings apply:
#   android  SDL2 and its two libraries shared (SDL's activity loads them
#            by name), everything else static inside libmain.so;
#   ios      everything static inside one app executable, started by SDL2main.
set(KB_PHONE ON)
set(KB_THIRD_PARTY "" CACHE PATH "Folder with the libraries' source trees (SDL2, SDL2_mixer, ...)")
set(KB_HOST_BUILD "" CACHE PATH "A desktop build folder whose synthesised sounds the app carries")
if(NOT KB_PHONE_TARGET MATCHES "^(android|ios)$")
  message(FATAL_ERROR "KB_PHONE_TARGET is '${KB_PHONE_TARGET}': it must be android or ios")
endif()
# HTTPS through the system's own TLS on Apple's systems (Secure Transport);
# elsewhere curl takes mbedTLS, from its sources like the rest.
if(APPLE)
  set(kb_tls sectransp)
  set(kb_deps SDL2 SDL2_mixer SDL2_ttf box2d pugixml curl json libpng libjpeg-turbo)
else()
  set(kb_tls mbedtls)
  set(kb_deps SDL2 SDL2_mixer SDL2_ttf box2d pugixml curl json libpng libjpeg-turbo mbedtls)
endif()
foreach(dep ${kb_deps})
  if(NOT EXISTS "${KB_THIRD_PARTY}/${dep}/CMakeLists.txt")
    message(FATAL_ERROR "phone build: no ${dep} sources in KB_THIRD_PARTY (${KB_THIRD_PARTY}/${dep})")
  endif()
endforeach()
# SDL2_ttf builds the FreeType it carries (SDL's release archive has it in
# external/freetype; any FreeType 2 source tree put there serves).
if(NOT EXISTS "${KB_THIRD_PARTY}/SDL2_ttf/external/freetype/CMakeLists.txt")
  message(FATAL_ERROR "phone build: no FreeType sources in ${KB_THIRD_PARTY}/SDL2_ttf/external/freetype")
endif()

if(KB_PHONE_TARGET STREQUAL "android")
  set(kb_sdl_shared ON)
else()
  set(kb_sdl_shared OFF)
  # std::filesystem, which the game uses, is there from iOS 13 on; every
  # target (the libraries too) is built for the same system.
  if(IOS AND (NOT CMAKE_OSX_DEPLOYMENT_TARGET OR CMAKE_OSX_DEPLOYMENT_TARGET VERSION_LESS 13.0))
    set(CMAKE_OSX_DEPLOYMENT_TARGET 13.0 CACHE STRING "The oldest iOS the app runs on" FORCE)
  endif()
endif()

# The libraries declare old CMake minimums; without this their option()
# calls would throw away the values set below (the first configure would,
# for instance, build SDL static and Box2D's testbed).
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
# Static libraries end up inside shared ones on Android.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# Box2D steps the same on every processor only without fused multiply-adds.
add_compile_options(-ffp-contract=off)
if(KB_PHONE_TARGET STREQUAL "android")
  # Android 15 and later devices may use 16 KB memory pages; the store takes
  # native libraries only when their segments are aligned for that.
  add_link_options(LINKER:-z,max-page-size=16384)
endif()

# --- SDL2 and its two libraries ------------------------------------------
set(SDL_SHARED ${kb_sdl_shared})
if(kb_sdl_shared)
  set(SDL_STATIC OFF)
else()
  set(SDL_STATIC ON)
endif()
set(SDL_TEST OFF)
set(SDL2_DISABLE_INSTALL ON)
set(SDL2_DISABLE_UNINSTALL ON)
add_subdirectory(${KB_THIRD_PARTY}/SDL2 third_party/SDL2)

set(BUILD_SHARED_LIBS ${kb_sdl_shared})
# Only what the game uses: its sounds are WAV files, its text TrueType (its
# pictures are libpng's and libjpeg's, below).
set(SDL2MIXER_INSTALL OFF)
set(SDL2MIXER_SAMPLES OFF)
set(SDL2MIXER_VENDORED ON)
set(SDL2MIXER_DEPS_SHARED OFF)
set(SDL2MIXER_CMD OFF)
set(SDL2MIXER_FLAC OFF)
set(SDL2MIXER_MOD OFF)
set(SDL2MIXER_MP3 OFF)
set(SDL2MIXER_MIDI OFF)
set(SDL2MIXER_OPUS OFF)
set(SDL2MIXER_VORBIS "" CACHE STRING "OGG Vorbis music: none (the game plays WAV)")
add_subdirectory(${KB_THIRD_PARTY}/SDL2_mixer third_party/SDL2_mixer)
set(SDL2TTF_INSTALL OFF)
set(SDL2TTF_SAMPLES OFF)
set(SDL2TTF_VENDORED ON)
set(SDL2TTF_HARFBUZZ OFF)
add_subdirectory(${KB_THIRD_PARTY}/SDL2_ttf third_party/SDL2_ttf)
set(BUILD_SHARED_LIBS OFF)

# The desktop finds these three through pkg-config, as one target. The two
# libraries' targets keep their plain names whether shared or static.
add_library(kb_sdl INTERFACE)
if(kb_sdl_shared)
  target_link_libraries(kb_sdl INTERFACE SDL2::SDL2)
else()
  target_link_libraries(kb_sdl INTERFACE SDL2::SDL2-static)
endif()
target_link_libraries(kb_sdl INTERFACE SDL2_mixer SDL2_ttf)
add_library(PkgConfig::SDL2 ALIAS kb_sdl)

# --- Box2D, pugixml, nlohmann-json ------------------------------------------
set(BOX2D_BUILD_UNIT_TESTS OFF)
set(BOX2D_BUILD_TESTBED OFF)
set(BOX2D_BUILD_DOCS OFF)
add_subdirectory(${KB_THIRD_PARTY}/box2d third_party/box2d)
if(NOT TARGET box2d::box2d)
  add_library(box2d::box2d ALIAS box2d)
endif()
set(PUGIXML_BUILD_TESTS OFF)
add_subdirectory(${KB_THIRD_PARTY}/pugixml third_party/pugixml)
set(JSON_BuildTests OFF)
set(JSON_Install OFF)
add_subdirectory(${KB_THIRD_PARTY}/json third_party/json)

# --- libpng and libjpeg-turbo: the network's pictures (platform/host/ImageDecode) -
# Static, without their programs and tests; only what the platform links is built.
set(PNG_SHARED OFF)
set(PNG_STATIC ON)
set(PNG_EXECUTABLES OFF)
set(PNG_TESTS OFF)
set(SKIP_INSTALL_ALL ON)
add_subdirectory(${KB_THIRD_PARTY}/libpng third_party/libpng EXCLUDE_FROM_ALL)
add_library(kb_png INTERFACE)
target_link_libraries(kb_png INTERFACE png_static)
target_include_directories(kb_png INTERFACE ${KB_THIRD_PARTY}/libpng ${CMAKE_BINARY_DIR}/third_party/libpng)
add_library(PNG::PNG ALIAS kb_png)
# Plain C: no SIMD (its assembler is not everywhere), no TurboJPEG API.
set(ENABLE_SHARED OFF)
set(ENABLE_STATIC ON)
set(WITH_SIMD OFF)
set(WITH_TURBOJPEG OFF)
# Its install rules want a folder for its documents, which the libraries
# above leave empty; nothing here is installed.
set(CMAKE_INSTALL_DOCDIR share/doc/libjpeg-turbo)
add_subdirectory(${KB_THIRD_PARTY}/libjpeg-turbo third_party/libjpeg-turbo EXCLUDE_FROM_ALL)
add_library(kb_jpeg INTERFACE)
target_link_libraries(kb_jpeg INTERFACE jpeg-static)
target_include_directories(kb_jpeg INTERFACE ${KB_THIRD_PARTY}/libjpeg-turbo ${CMAKE_BINARY_DIR}/third_party/libjpeg-turbo)
add_library(JPEG::JPEG ALIAS kb_jpeg)

# --- curl ---------------------------------------------------------------------
set(BUILD_CURL_EXE OFF)
set(BUILD_TESTING OFF)
set(ENABLE_MANUAL OFF)
set(CURL_ENABLE_EXPORT_TARGET OFF)
set(HTTP_ONLY ON)
set(CURL_DISABLE_LDAP ON)
# Nothing but the TLS library below: no host library may slip in.
foreach(off CURL_USE_LIBSSH2 CURL_USE_LIBSSH CURL_BROTLI CURL_ZSTD CURL_USE_GSSAPI USE_LIBIDN2 USE_NGHTTP2
            ENABLE_ARES CURL_USE_OPENSSL)
  set(${off} OFF)
endforeach()
# curl keeps these three in the cache from its first line on, where a plain
# variable would not reach them.
set(CURL_ZLIB OFF CACHE STRING "curl without zlib (phone build)" FORCE)
if(kb_tls STREQUAL "sectransp")
  set(CURL_USE_SECTRANSP ON)
  # Secure Transport checks certificates against the system's own store.
  set(CURL_CA_BUNDLE none CACHE STRING "no CA bundle: the system's store (phone build)" FORCE)
  set(CURL_CA_PATH none CACHE STRING "no CA folder: the system's store (phone build)" FORCE)
else()
  set(MBEDTLS_FATAL_WARNINGS OFF)
  set(ENABLE_PROGRAMS OFF)
  set(ENABLE_TESTING OFF)
  set(INSTALL_MBEDTLS_HEADERS OFF)
  set(GEN_FILES OFF)
  add_subdirectory(${KB_THIRD_PARTY}/mbedtls third_party/mbedtls)
  # curl's FindMbedTLS then finds these targets instead of searching.
  set(MBEDTLS_INCLUDE_DIRS ${KB_THIRD_PARTY}/mbedtls/include CACHE PATH "mbedTLS headers (from KB_THIRD_PARTY)" FORCE)
  set(MBEDTLS_LIBRARY mbedtls CACHE STRING "the mbedTLS target" FORCE)
  set(MBEDX509_LIBRARY mbedx509 CACHE STRING "the mbedTLS X.509 target" FORCE)
  set(MBEDCRYPTO_LIBRARY mbedcrypto CACHE STRING "the mbedTLS crypto target" FORCE)
  set(CURL_USE_MBEDTLS ON)
  # A cross-compiled curl finds no certificates of its own: Android keeps the
  # system's trusted authorities in this folder, one file each.
  set(CURL_CA_BUNDLE none CACHE STRING "no CA bundle: Android's CA folder (phone build)" FORCE)
  set(CURL_CA_PATH /system/etc/security/cacerts CACHE STRING "Android's CA folder (phone build)" FORCE)
endif()
add_subdirectory(${KB_THIRD_PARTY}/curl third_party/curl)

# The app itself, once krellbound_core exists: libmain.so for SDL's Android
# activity, an app bundle on iOS. Both carry the assets: the catalogue, the
# levels, the fonts and the sounds, listed in assets/manifest.txt (Gradle's
# kbAssets task lays out Android's; the bundle's is laid out here).
function(kb_phone_app)
  # The app always names its asset folder; these are only the fallbacks.
  target_compile_definitions(kb_app PRIVATE KB_SOURCE_ASSETS_DIR="assets" KB_BUILD_ASSETS_DIR="assets")
  if(KB_PHONE_TARGET STREQUAL "android")
    add_library(main SHARED src/app/phone/PhoneMain.cpp)
    target_link_libraries(main PRIVATE krellbound_core)
    kb_warnings(main)
    if(NOT ANDROID)
      # The host's check: SDL.h renames main to SDL_main only on the phones,
      # and SDL's activity looks the entry point up by that name.
      target_compile_definitions(main PRIVATE SDL_MAIN_NEEDED)
    endif()
    return()
  endif()
  set(stage ${CMAKE_BINARY_DIR}/phone-assets/assets)
  file(GLOB_RECURSE files RELATIVE ${CMAKE_SOURCE_DIR}/assets ${CMAKE_SOURCE_DIR}/assets/catalogue/*
       ${CMAKE_SOURCE_DIR}/assets/levels/*.json ${CMAKE_SOURCE_DIR}/assets/fonts/*)
  file(GLOB sounds RELATIVE ${KB_HOST_BUILD}/assets ${KB_HOST_BUILD}/assets/sounds/*.wav)
  if(NOT sounds)
    message(FATAL_ERROR "${KB_HOST_BUILD}/assets/sounds has no sounds: build kb_sounds there first, or set KB_HOST_BUILD")
  endif()
  string(TIMESTAMP built "%Y%m%d%H%M%S" UTC)
  set(manifest "build ${built}\n")
  foreach(f ${files})
    configure_file(${CMAKE_SOURCE_DIR}/assets/${f} ${stage}/${f} COPYONLY)
    string(APPEND manifest "${f}\n")
  endforeach()
  foreach(f ${sounds})
    configure_file(${KB_HOST_BUILD}/assets/${f} ${stage}/${f} COPYONLY)
    string(APPEND manifest "${f}\n")
  endforeach()
  # The two Lato faces the renderer prefers from assets/fonts (no system fonts on a phone).
  set(KB_FONTS_DIR /usr/share/fonts/truetype/lato CACHE PATH "Where the Lato faces come from (Debian's fonts-lato)")
  foreach(face Lato-Black.ttf Lato-Bold.ttf)
    if(NOT EXISTS ${KB_FONTS_DIR}/${face})
      message(FATAL_ERROR "${KB_FONTS_DIR}/${face} is missing: install fonts-lato or set KB_FONTS_DIR")
    endif()
    configure_file(${KB_FONTS_DIR}/${face} ${stage}/fonts/${face} COPYONLY)
    string(APPEND manifest "fonts/${face}\n")
  endforeach()
  file(WRITE ${stage}/manifest.txt "${manifest}")

  # The launch screen and the icon catalog are resources Xcode compiles; the
  # assets folder is copied into the bundle as it is.
  set(compiled ${CMAKE_SOURCE_DIR}/ios/LaunchScreen.storyboard ${CMAKE_SOURCE_DIR}/ios/Assets.xcassets)
  add_executable(krellbound MACOSX_BUNDLE src/app/phone/PhoneMain.cpp ${stage} ${compiled})
  # SDL.h renames the game's main to SDL_main; SDL2main holds the real main,
  # which starts UIKit and calls it.
  target_link_libraries(krellbound PRIVATE SDL2::SDL2main krellbound_core)
  kb_warnings(krellbound)
  set_source_files_properties(${stage} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  set_target_properties(krellbound PROPERTIES
    RESOURCE "${compiled}"
    MACOSX_BUNDLE_INFO_PLIST ${CMAKE_SOURCE_DIR}/ios/Info.plist
    XCODE_ATTRIBUTE_PRODUCT_BUNDLE_IDENTIFIER com.krellbound.game
    XCODE_ATTRIBUTE_TARGETED_DEVICE_FAMILY "1,2"
    XCODE_ATTRIBUTE_ASSETCATALOG_COMPILER_APPICON_NAME AppIcon)
endfunction()
