# Shared helpers for every target of the project.

# Warnings that our own code must keep clean.
function(mindi_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# mindi_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable; each TEST becomes its own CTest case.
function(mindi_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    mindi_warnings(${T_NAME})
    gtest_discover_tests(${T_NAME}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        PROPERTIES ENVIRONMENT "MINDI_ASSETS=${CMAKE_SOURCE_DIR}/assets;MINDI_GENERATED_ASSETS=${MINDI_GENERATED_ASSETS}"
        DISCOVERY_TIMEOUT 60)
endfunction()
