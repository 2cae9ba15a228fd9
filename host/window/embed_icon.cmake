# The window's icon as a C++ array: cmake -DIN=icon.rgba -DOUT=icon.cpp -P embed_icon.cmake
file(READ ${IN} bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUT} "// Made by the build from the desktop icon's pixels (tools/object/make_icon.cpp).
#include \"host/window/window_icon.h\"

namespace host {
const uint8_t window_icon_rgba[window_icon_size * window_icon_size * 4] = {
    ${bytes}
};
}  // namespace host
")
