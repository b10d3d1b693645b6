# Helpers shared by every folder's CMakeLists.txt.

# Gives a target the compile flags, include folders and libraries of wxWidgets.
function(pt_use_wx target)
  target_include_directories(${target} SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} PRIVATE ${wxWidgets_DEFINITIONS})
  target_compile_options(${target} PRIVATE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${target} PRIVATE ${wxWidgets_LIBRARIES})
endfunction()

# pt_include_rule(TARGET [FOLDER...])
# Includes are spelt from the repository root ("src/library/Block.h"), but no target sees the
# whole root: each gets an include folder of its own, build/include/TARGET, holding a link to
# each FOLDER (by default the target's own folder) and nothing else. It is a usage
# requirement, so a target sees its own folders and those of the targets it links, and an
# include of any other folder does not compile.
function(pt_include_rule target)
  set(folders ${ARGN})
  if(NOT folders)
    file(RELATIVE_PATH folders ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(folder ${folders})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# pt_sees(TARGET DEP...): TARGET compiles against the headers of DEP (and of what DEP links)
# without linking it: for the parts of libcadhost.so that tests and tools look into.
function(pt_sees target)
  foreach(dep ${ARGN})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${dep},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt,
# so that parallel work on separate folders never edits one shared list.
function(pt_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# pt_add_gtest(NAME SOURCES a.cpp b.cpp LIBS x y [SEES z] LABELS unit [WX] [WM] [TIMEOUT s])
# One GoogleTest program registered with ctest as one test carrying the labels. It sees the
# tests folder (shared fixtures), what it links and what SEES names (see pt_sees). WM: a
# window test run under a real window manager (openbox) on its own X server.
# Tests find the real drawings through tests/support/Drawings.h and the build tree through
# PT_BINARY_DIR. A program whose tests were skipped for want of the drawings exits with 77,
# which ctest lists as skipped.
function(pt_add_gtest name)
  cmake_parse_arguments(T "WX;WM" "TIMEOUT" "SOURCES;LIBS;SEES;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} pt_test_support GTest::gtest Threads::Threads)
  pt_include_rule(${name} tests)
  pt_sees(${name} ${T_SEES})
  if(T_WX)
    pt_use_wx(${name})
    target_link_libraries(${name} PRIVATE pt_test_wx)
  else()
    target_link_libraries(${name} PRIVATE pt_test_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    PT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if("gui" IN_LIST T_LABELS)
    # Each window test gets an X server of its own (see tests/private-x.sh).
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/private-x.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # A hang fails its own test quickly instead of the whole CI run: window and end-to-end
  # tests take seconds, so three minutes is far above their time and far below CI's limit.
  if(NOT T_TIMEOUT)
    if("gui" IN_LIST T_LABELS OR "e2e" IN_LIST T_LABELS)
      set(T_TIMEOUT 180)
    else()
      set(T_TIMEOUT 300)
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE 77)
  if(T_WM)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "PT_TEST_WM=openbox")
  endif()
endfunction()

# pt_add_fuzz_target(NAME SOURCES a.cpp LIBS x y [SEES z] CORPUS dir1 [dir2...] [REAL_DRAWINGS])
# A libFuzzer target (with -DPT_FUZZ=ON and clang), and always a ctest regression test that
# feeds every file of the seed corpus folders to the same entry point. REAL_DRAWINGS adds the
# folder named by PT_TEST_DRAWINGS at run time; without it the test runs the rest of its
# corpus and is listed as skipped.
function(pt_add_fuzz_target name)
  cmake_parse_arguments(F "REAL_DRAWINGS" "" "SOURCES;LIBS;SEES;CORPUS" ${ARGN})
  add_executable(${name}_regress ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/StandaloneMain.cpp)
  target_link_libraries(${name}_regress PRIVATE ${F_LIBS})
  pt_sees(${name}_regress ${F_SEES})
  set(args ${F_CORPUS})
  if(F_REAL_DRAWINGS)
    list(PREPEND args --real-drawings)
  endif()
  add_test(NAME ${name}_regress COMMAND ${name}_regress ${args})
  set_tests_properties(${name}_regress PROPERTIES LABELS "unit;fuzz" TIMEOUT 300 SKIP_RETURN_CODE 77)
  if(PT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    pt_sees(${name} ${F_SEES})
  endif()
endfunction()
