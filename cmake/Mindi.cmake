# Shared helpers for every target of the project.

# Warnings that our own code must keep clean.
function(mindi_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# mindi_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS label...])
# One GoogleTest executable; each TEST becomes its own CTest case, carrying the labels given.
# Tests that open SDL's video, image or font back ends carry the label "display" (see
# scripts/test: those libraries keep allocations the leak checker would report).
function(mindi_add_test)
    cmake_parse_arguments(T "" "NAME;GAME_MODE" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    mindi_warnings(${T_NAME})
    # SDL's compile definitions (_DEFAULT_SOURCE and others) would make the shared header unusable.
    if(TARGET mindi_test_pch AND NOT "mindi_sdl" IN_LIST T_LIBS)
        target_precompile_headers(${T_NAME} REUSE_FROM mindi_test_pch)
    endif()
    set(labels)
    if(T_LABELS)
        set(labels LABELS ${T_LABELS})
    endif()
    # The discovery splits a list value at its ';', so each variable goes in a property of its
    # own.
    gtest_discover_tests(${T_NAME}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        PROPERTIES ${labels}
            ENVIRONMENT "MINDI_ASSETS=${CMAKE_SOURCE_DIR}/assets"
            ENVIRONMENT_MODIFICATION "MINDI_GENERATED_ASSETS=set:${MINDI_GENERATED_ASSETS}"
        DISCOVERY_TIMEOUT 60)
    # GAME_MODE Online|Offline: the title mode these tests play the shipped configuration as
    # (MINDI_GAME_MODE). A list value does not survive the discovery, so a file that CTest
    # reads after the discovered tests gives them the whole environment.
    if(T_GAME_MODE)
        set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_game_mode.cmake)
        file(WRITE ${env_file}
            "set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ENVIRONMENT \"MINDI_ASSETS=${CMAKE_SOURCE_DIR}/assets;MINDI_GENERATED_ASSETS=${MINDI_GENERATED_ASSETS};MINDI_GAME_MODE=${T_GAME_MODE}\")\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
    endif()
endfunction()
