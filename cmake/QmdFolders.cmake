# The exit code of a test executable whose run skipped instead of passing (tests/TestMain.cpp).
set(QMD_SKIPPED_EXIT_CODE 77)

# One library per source folder; sources are picked up by glob so adding a file
# needs no edit here.
function(qmd_folder_library name)
  cmake_parse_arguments(ARG "SHARED" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(ARG_SHARED)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  # Compiled in batches of a few files: each batch reads the Qt headers once, not once a file.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  # Qt's code generation reruns only when a file it already knows changes: when a file
  # joins or leaves the folder, an existing build would lack a new class's generated code.
  # A changed list of files removes its stamp, so it runs again.
  # A build made before this list existed runs it once as well.
  set(file_list ${CMAKE_CURRENT_BINARY_DIR}/${name}_files.txt)
  set(listed_before "")
  if(EXISTS ${file_list})
    file(READ ${file_list} listed_before)
  endif()
  if(NOT listed_before STREQUAL "${srcs}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    file(WRITE ${file_list} "${srcs}")
  endif()
endfunction()

# One test executable per folder under tests/<folder>/<sub>/ (or tests/<folder>/ when it
# has no subfolders), so a large folder does not relink everything for one test.
function(qmd_test_executable name dir)
  cmake_parse_arguments(ARG "" "" "LINKS;TEST_PROPERTIES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  # Qt's code generation only for a folder whose tests declare QObject classes: elsewhere it
  # compiles an empty file with the forced test header, once per executable. (A folder that
  # gains its first such class needs cmake to run again.)
  set(declares_qobject FALSE)
  foreach(src ${srcs})
    file(STRINGS ${src} qobject REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(qobject)
      set(declares_qobject TRUE)
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES AUTOMOC ${declares_qobject})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} qmd_test_main qmd_test_support GTest::gtest GTest::gmock Qt6::Test)
  # The support library's precompiled headers (tests/CMakeLists.txt).
  target_precompile_headers(${name} REUSE_FROM qmd_test_support)
  # A test that skips (or whose suite skips as a whole, when its system files are missing)
  # exits with the skip code (tests/TestMain.cpp); only that code makes CTest count it as
  # skipped, never what it prints, so a failing test cannot pass for a skip.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600
      SKIP_RETURN_CODE ${QMD_SKIPPED_EXIT_CODE} ${ARG_TEST_PROPERTIES})
endfunction()
