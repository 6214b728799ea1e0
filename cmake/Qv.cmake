# Adds each listed folder, in the order given.
macro(qv_subdirs)
    foreach(dir ${ARGN})
        add_subdirectory(${dir})
    endforeach()
endmacro()

# Every target's sources are compiled a few at a time as one unit: the headers and templates they
# share (for the tests, GoogleTest's and the standard library's) are then parsed and compiled once
# for the batch, not once for each file, which roughly halves the libraries' build and takes the
# tests' to about a third. A library's batch is sixteen files (a larger one gains little, the
# optimiser's time growing faster than the unit). A test program is one unit however many files it
# has (0: no limit): its files instantiate the same GoogleTest and fixture templates, which the unit
# emits (and, under the sanitizers, instruments) once, so each split costs a test program about a
# third more to build. Each file's helpers at file scope (in its unnamed namespace, or static)
# share the unit's, so they need names no other file of its target uses; a helper two files need
# is defined once and declared in the library's header. CMake leaves sources with their own compile
# options (the software device's -O3 loops) out of the batches.
option(QV_UNITY "Compile every target's sources in batches" ON)
set(QV_UNITY_BATCH 16 CACHE STRING "Sources compiled as one unit")
set(QV_TEST_UNITY_BATCH 0 CACHE STRING "Sources of a test program compiled as one unit (0: all)")
if(QV_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
endif()

# qv_add_tests(<name> [PLAIN_MAIN] [WHOLE_CLIENT] SOURCES a.cpp b.cpp LIBS lib1 lib2
#              [LABELS l ...] [PROPERTIES key value ...])
# GCC 12 reports overlapping copies (at -O3) and copies past a short string's buffer (at -O1:
# out of bounds, or overflowing the destination) inside the standard library's string
# concatenation ("f" + std::to_string(id)) that cannot happen; tests and generators build text
# that way.
function(qv_string_concat_warnings target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict -Wno-array-bounds
                                                 -Wno-stringop-overflow)
    endif()
endfunction()

# A test's own code needs no optimising: the code under test is built as its configuration says,
# and the test sources (GoogleTest's macros expand to a great deal of code) build several times
# faster at QV_TEST_CODE_OPTIONS. Every test executable shares one precompiled GoogleTest header.
# Under the sanitizers the test sources keep the address checks but not the undefined-behaviour
# ones: those double the time to build a test file and watch the test's own arithmetic, while
# the code under test keeps both.
set(QV_TEST_CODE_OPTIONS_DEFAULT -O1)
if(QV_SANITIZE)
    set(QV_TEST_CODE_OPTIONS_DEFAULT -O0 -fno-sanitize=undefined)
endif()
set(QV_TEST_CODE_OPTIONS "${QV_TEST_CODE_OPTIONS_DEFAULT}" CACHE STRING
    "Compile options of the tests' own sources (after the configuration's)")

function(qv_test_code_options target)
    target_compile_options(${target} PRIVATE ${QV_TEST_CODE_OPTIONS})
    if(QV_PCH)
        if(NOT TARGET qv_test_pch)
            add_library(qv_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/QvTestPch.cpp)
            target_link_libraries(qv_test_pch PRIVATE GTest::gtest GTest::gmock)
            target_compile_options(qv_test_pch PRIVATE ${QV_TEST_CODE_OPTIONS})
            qv_string_concat_warnings(qv_test_pch)
            target_precompile_headers(qv_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
        endif()
        target_precompile_headers(${target} REUSE_FROM qv_test_pch)
    endif()
endfunction()

# Tests that look at their own machine code (where a thread stands, how a deep recursion faults)
# keep the code under test's optimisation.
function(qv_test_sources_optimised)
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                                PROPERTIES COMPILE_OPTIONS -O1 SKIP_PRECOMPILE_HEADERS ON
                                           SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# One GoogleTest executable per target. The program's test main (qv_testing) sends crash reports
# to a temporary folder; PLAIN_MAIN is for the platform stand-ins, which stand below the program.
# Without QV_UNIT_TESTS only the WHOLE_CLIENT programs (the client driven in the realm's world) are
# built.
# CTest runs each executable once, all its tests in one process: a process of its own for each
# test costs a quarter of a second under the sanitizers, several times what most tests take.
# SHARDS n splits one into n runs of a part each. Programs whose tests each take long (WHOLE_CLIENT,
# and those marked EACH_TEST) are registered test by test, which spreads them over the cores.
# CTest runs as many tests at once as there are cores: the software drawing device of each keeps
# to two threads rather than one per core (its pixels are the same for any count).
set(QV_TEST_THREADS QV_SOFT9_THREADS=set:2)

function(qv_add_tests name)
    if(NOT QV_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "PLAIN_MAIN;WHOLE_CLIENT;EACH_TEST" "SHARDS"
                          "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
    if(NOT QV_UNIT_TESTS AND NOT T_WHOLE_CLIENT)
        # Declared, so that the folder can still set its properties, but neither built nor run.
        add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
        target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${QV_TEST_UNITY_BATCH})
    if(T_PLAIN_MAIN)
        set(main GTest::gtest_main)
    else()
        set(main qv_testing)
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${main})
    qv_string_concat_warnings(${name})
    qv_test_code_options(${name})
    set(labels)
    if(T_LABELS)
        set(labels LABELS "${T_LABELS}")
    endif()
    if(T_WHOLE_CLIENT OR T_EACH_TEST)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             PROPERTIES TIMEOUT 120 ENVIRONMENT QV_HEADLESS=1
                                        ENVIRONMENT_MODIFICATION ${QV_TEST_THREADS} ${labels}
                                        ${T_PROPERTIES})
        return()
    endif()
    if(NOT T_SHARDS)
        set(T_SHARDS 1)
    endif()
    math(EXPR last "${T_SHARDS} - 1")
    foreach(shard RANGE ${last})
        set(test ${name})
        set(environment QV_HEADLESS=1)
        if(T_SHARDS GREATER 1)
            set(test ${name}.${shard})
            list(APPEND environment GTEST_TOTAL_SHARDS=${T_SHARDS} GTEST_SHARD_INDEX=${shard})
        endif()
        add_test(NAME ${test} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${test} PROPERTIES TIMEOUT 600 ENVIRONMENT "${environment}"
                                                ENVIRONMENT_MODIFICATION ${QV_TEST_THREADS}
                                                ${labels} ${T_PROPERTIES})
    endforeach()
endfunction()

# Without QV_UNIT_TESTS, the test support libraries (all their sources in a tests/ folder) are built
# only where a program that is built links them.
function(qv_exclude_test_support dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "MODULE_LIBRARY"
           OR type STREQUAL "SHARED_LIBRARY")
            get_target_property(sources ${target} SOURCES)
            set(support ON)
            foreach(source ${sources})
                if(NOT source MATCHES "/tests/")
                    set(support OFF)
                endif()
            endforeach()
            if(support)
                set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
            endif()
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        qv_exclude_test_support(${subdir})
    endforeach()
endfunction()
