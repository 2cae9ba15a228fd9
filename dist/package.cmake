# `make package`: a Debian package of what the install rules put in place.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvax)
set(CPACK_PACKAGE_VENDOR "The Korvax developers")
set(CPACK_PACKAGE_CONTACT "The Korvax developers <korvax@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1995 PC intro on an emulated PC of its own")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Korvax is a 1995 PC intro rebuilt natively in C++20. It runs on a small
emulated PC of its own (a VGA, a BIOS, DOS, the timer chips, a Sound
Blaster 16 and a Gravis Ultrasound), in a window with sound, or headless
into frames and audio on disk. Tools that convert music, pictures and 3D
meshes into the intro's formats come with it.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The intro plays pictures and sound, makes videos, and its tools convert media: not a game, whose
# programs would go into /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The .deb is written into the build folder's package/.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
