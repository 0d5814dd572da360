# Adds every immediate subdirectory of the current source directory that has a CMakeLists.txt,
# in name order, so that a new module or test folder needs no edit of a shared list.
function(zembrix_add_subdirectories)
  file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()

# zembrix_gtest(NAME name SOURCES ... LIBS ... [LABELS ...]): one GoogleTest executable registered with
# CTest under the label "unit" plus the given ones ("threads" puts it in the ThreadSanitizer pass).
function(zembrix_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # Discovered tests take one label only, so extra labels are joined to it ("unit-threads"); ctest's -L is a
  # regular expression, so -L unit and -L threads both select such a test.
  set(_label unit)
  foreach(_extra IN LISTS T_LABELS)
    string(APPEND _label "-${_extra}")
  endforeach()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${_label})
  zembrix_sanitized_test(${T_NAME})
endfunction()

# Marks a test executable as one the sanitizer pass of CI runs: the target sanitized_tests builds these
# (and what they use at run time) without the rest of the tree.
function(zembrix_sanitized_test name)
  set_property(GLOBAL APPEND PROPERTY ZEMBRIX_SANITIZED_TESTS ${name})
endfunction()
