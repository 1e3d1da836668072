# The phone builds: the same libraries as the desktop (engine, platform,
# game, app), with SDL2, SDL2_mixer, SDL2_image, SDL2_ttf, Box2D, pugixml,
# curl and nlohmann-json built from their sources, which nothing here fetches:
# KB_THIRD_PARTY is a folder holding one source tree per library, named as
# below (README.md, "Phones", says where they come from). Android's Gradle
# build (android/) and the Xcode generator (ios/) both come through here.
set(KB_PHONE ON)
set(KB_THIRD_PARTY "" CACHE PATH "Folder with the libraries' source trees (SDL2, SDL2_mixer, ...)")
set(KB_HOST_BUILD "" CACHE PATH "A desktop build folder whose synthesised sounds the app carries")
foreach(dep SDL2 SDL2_mixer SDL2_image SDL2_ttf box2d pugixml curl json)
  if(NOT EXISTS "${KB_THIRD_PARTY}/${dep}/CMakeLists.txt")
    message(FATAL_ERROR "phone build: no ${dep} sources in KB_THIRD_PARTY (${KB_THIRD_PARTY}/${dep})")
  endif()
endforeach()

# Box2D steps the same on every processor only without fused multiply-adds.
add_compile_options(-ffp-contract=off)

set(BUILD_SHARED_LIBS OFF)
set(SDL_SHARED ON)
set(SDL_STATIC OFF)
add_subdirectory(${KB_THIRD_PARTY}/SDL2 third_party/SDL2)
set(SDL2MIXER_VENDORED ON)
set(SDL2MIXER_MIDI OFF)
set(SDL2MIXER_OPUS OFF)
set(SDL2MIXER_MOD OFF)
add_subdirectory(${KB_THIRD_PARTY}/SDL2_mixer third_party/SDL2_mixer)
set(SDL2IMAGE_VENDORED ON)
add_subdirectory(${KB_THIRD_PARTY}/SDL2_image third_party/SDL2_image)
set(SDL2TTF_VENDORED ON)
add_subdirectory(${KB_THIRD_PARTY}/SDL2_ttf third_party/SDL2_ttf)
# The desktop finds these four through pkg-config, as one target.
add_library(kb_sdl INTERFACE)
target_link_libraries(kb_sdl INTERFACE SDL2::SDL2 SDL2_mixer::SDL2_mixer SDL2_image::SDL2_image SDL2_ttf::SDL2_ttf)
add_library(PkgConfig::SDL2 ALIAS kb_sdl)

set(BOX2D_BUILD_UNIT_TESTS OFF)
set(BOX2D_BUILD_TESTBED OFF)
set(BOX2D_BUILD_DOCS OFF)
add_subdirectory(${KB_THIRD_PARTY}/box2d third_party/box2d)
if(NOT TARGET box2d::box2d)
  add_library(box2d::box2d ALIAS box2d)
endif()
add_subdirectory(${KB_THIRD_PARTY}/pugixml third_party/pugixml)
set(JSON_BuildTests OFF)
add_subdirectory(${KB_THIRD_PARTY}/json third_party/json)
# HTTPS through the phone's own TLS: Secure Transport on iOS; on Android curl
# needs a TLS library of its own (mbedTLS, from its sources, the same way).
set(BUILD_CURL_EXE OFF)
set(CURL_DISABLE_LDAP ON)
set(HTTP_ONLY ON)
if(IOS)
  set(CURL_USE_SECTRANSP ON)
else()
  set(CURL_USE_OPENSSL OFF)
  set(CURL_USE_MBEDTLS ON)
endif()
add_subdirectory(${KB_THIRD_PARTY}/curl third_party/curl)

# The app itself, once krellbound_core exists: libmain.so for SDL's Android
# activity, an app bundle on iOS. Both carry the assets: the catalogue, the
# levels, the fonts and the sounds, listed in assets/manifest.txt (Gradle's
# kbAssets task lays out Android's; the bundle's is laid out here).
function(kb_phone_app)
  if(ANDROID)
    add_library(main SHARED src/app/phone/PhoneMain.cpp)
    target_link_libraries(main PRIVATE krellbound_core)
    kb_warnings(main)
    return()
  endif()
  set(stage ${CMAKE_BINARY_DIR}/phone-assets/assets)
  file(GLOB_RECURSE files RELATIVE ${CMAKE_SOURCE_DIR}/assets ${CMAKE_SOURCE_DIR}/assets/catalogue/*
       ${CMAKE_SOURCE_DIR}/assets/levels/*.json ${CMAKE_SOURCE_DIR}/assets/fonts/*)
  file(GLOB sounds RELATIVE ${KB_HOST_BUILD}/assets ${KB_HOST_BUILD}/assets/sounds/*.wav)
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

  add_executable(krellbound MACOSX_BUNDLE src/app/phone/PhoneMain.cpp ${stage})
  target_link_libraries(krellbound PRIVATE krellbound_core)
  kb_warnings(krellbound)
  set_source_files_properties(${stage} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  set_target_properties(krellbound PROPERTIES
    MACOSX_BUNDLE_INFO_PLIST ${CMAKE_SOURCE_DIR}/ios/Info.plist
    XCODE_ATTRIBUTE_PRODUCT_BUNDLE_IDENTIFIER com.krellbound.game
    XCODE_ATTRIBUTE_TARGETED_DEVICE_FAMILY "1,2"
    XCODE_ATTRIBUTE_IPHONEOS_DEPLOYMENT_TARGET 12.0)
endfunction()
