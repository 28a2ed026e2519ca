# MuPDF ships only static archives on Debian. They are linked whole into our one shared
# platform library so its ~40 MB of built-in fonts exist once, not in every executable.
pkg_check_modules(MUPDF_DEPS REQUIRED IMPORTED_TARGET
  freetype2 harfbuzz libopenjp2 libjpeg zlib libpng libbrotlidec)
find_library(MUPDF_LIB NAMES libmupdf.a REQUIRED)
find_library(MUPDF_THIRD_LIB NAMES libmupdf-third.a REQUIRED)
find_library(MUJS_LIB NAMES mujs REQUIRED)
find_library(GUMBO_LIB NAMES gumbo REQUIRED)
find_library(JBIG2DEC_LIB NAMES jbig2dec REQUIRED)
add_library(qmd_mupdf INTERFACE)
target_link_libraries(qmd_mupdf INTERFACE
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,${MUPDF_LIB}>"
  ${MUPDF_THIRD_LIB} ${MUJS_LIB} ${GUMBO_LIB} ${JBIG2DEC_LIB}
  PkgConfig::MUPDF_DEPS m)
