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

# One GoogleTest executable per target. The program's test main (qv_test_main) sends crash reports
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
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" layer "${folder}")
    if(QV_MERGE_TESTS AND layer IN_LIST QV_MERGE_LAYERS AND NOT T_PLAIN_MAIN
       AND NOT T_WHOLE_CLIENT AND NOT T_EACH_TEST)
        # Declared as it stands, so that the folder can set its properties and link more; the
        # layer's program takes them over at the end of the configuration (qv_merge_tests).
        set(merged ON)
        add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    else()
        set(merged OFF)
        add_executable(${name} ${T_SOURCES})
        set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${QV_TEST_UNITY_BATCH})
    endif()
    if(T_PLAIN_MAIN)
        set(main GTest::gtest_main)
    else()
        set(main qv_test_main)
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${main})
    qv_string_concat_warnings(${name})
    qv_test_code_options(${name})
    if(merged)
        set_target_properties(${name} PROPERTIES QV_MERGE_LAYER "${layer}"
                                                 QV_MERGE_SHARDS "${T_SHARDS}"
                                                 QV_MERGE_LABELS "${T_LABELS}"
                                                 QV_MERGE_TEST_PROPERTIES "${T_PROPERTIES}")
        set_property(GLOBAL APPEND PROPERTY QV_MERGED_TESTS ${name})
        return()
    endif()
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
    qv_add_test_entries(${name} "${T_SHARDS}" "${T_LABELS}" "${T_PROPERTIES}" ${name})
endfunction()

# The CTest entries of a test program that runs its tests in one process: one entry, or one for
# each of its shards. The command (ARGN) runs the program.
function(qv_add_test_entries name shards labels properties)
    if(NOT shards)
        set(shards 1)
    endif()
    if(labels)
        set(labels LABELS "${labels}")
    endif()
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE ${last})
        set(test ${name})
        set(environment QV_HEADLESS=1)
        if(shards GREATER 1)
            set(test ${name}.${shard})
            list(APPEND environment GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${shard})
        endif()
        add_test(NAME ${test} COMMAND ${ARGN} --gtest_brief=1)
        set_tests_properties(${test} PROPERTIES TIMEOUT 600 ENVIRONMENT "${environment}"
                                                ENVIRONMENT_MODIFICATION ${QV_TEST_THREADS}
                                                ${labels} ${properties})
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

# The unit test programs of a layer (those in QV_MERGE_LAYERS) link as one executable, its sources
# a few programs to a unit: a test program of its own costs a unit's fixed part (the GoogleTest
# templates every unit instantiates again, some 5 processor-seconds at -O0 under the sanitizers)
# and a link (some 2 more). Each program stays what it was everywhere else: its CTest
# entries (shards, labels, properties) run the layer's executable on that program's sources alone
# (--qv_tests_of, see base/testing/TestMain.cpp), and build/test/bin/<program> is a script that
# does the same, so that --gtest_filter, --gtest_list_tests and QV_UPDATE_GOLDEN work as before.
# The program's own target is still declared (excluded from the build; built alone on request into
# bin/apart/), and its sources, compile definitions and options, libraries and dependencies move to
# the layer's executable. A test name two programs share fails the link (GoogleTest defines a class
# for each); a compile definition they give different values fails the configuration; a symbol two
# of the executable's libraries define (a module and its stand-in) fails its link
# (scripts/link-merged.sh). PLAIN_MAIN, WHOLE_CLIENT and EACH_TEST programs stay apart.
option(QV_MERGE_TESTS "Link each layer's unit test programs as one executable" ON)
# The layers whose unit test programs merge: all of them.
set(QV_MERGE_LAYERS platform base engine net tools qv)
set(QV_MERGE_UNIT_SOURCES 12 CACHE STRING
    "Test sources of a layer's executable compiled as one unit (whole programs, at least one)")
# Programs whose sources keep a unit of their own: their file-scope helpers share names with
# another program's of the layer (renaming them lets the program join a unit again), or they see
# the inside of a module whose names repeat its callers' (the back end's, dx9's, own copies of the
# renderer's constants).
set(QV_MERGE_OWN_UNIT dx9_tests modelwriter_tests)

set(QV_MERGE_SOURCE_PROPERTIES COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
    SKIP_PRECOMPILE_HEADERS SKIP_UNITY_BUILD_INCLUSION OBJECT_DEPENDS)

function(qv_merge_tests)
    get_property(programs GLOBAL PROPERTY QV_MERGED_TESTS)
    set(layers)
    foreach(program ${programs})
        get_target_property(layer ${program} QV_MERGE_LAYER)
        list(APPEND layers ${layer})
        list(APPEND members_${layer} ${program})
    endforeach()
    list(REMOVE_DUPLICATES layers)
    foreach(layer ${layers})
        set(exe ${layer}_unit_tests)
        add_executable(${exe})
        set_target_properties(${exe} PROPERTIES UNITY_BUILD_MODE GROUP
                                                CXX_LINKER_LAUNCHER
                                                ${PROJECT_SOURCE_DIR}/scripts/link-merged.sh)
        qv_test_code_options(${exe})
        set(unit 0)
        set(unit_sources 0)
        set(definitions)
        foreach(program ${members_${layer}})
            set_target_properties(${program} PROPERTIES
                                  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/apart)
            get_target_property(dir ${program} SOURCE_DIR)
            get_target_property(sources ${program} SOURCES)
            set(files)
            set(unity)
            foreach(source ${sources})
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
                foreach(property ${QV_MERGE_SOURCE_PROPERTIES})
                    get_source_file_property(value ${source} DIRECTORY ${dir} ${property})
                    if(NOT value STREQUAL "NOTFOUND")
                        set_source_files_properties(${source} PROPERTIES ${property} "${value}")
                    endif()
                endforeach()
                get_source_file_property(skip ${source} DIRECTORY ${dir} SKIP_UNITY_BUILD_INCLUSION)
                if(NOT skip)
                    list(APPEND unity ${source})
                endif()
                target_sources(${exe} PRIVATE ${source})
                file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
                list(APPEND files ${relative})
            endforeach()
            list(LENGTH unity count)
            if(program IN_LIST QV_MERGE_OWN_UNIT)
                set(group ${program})
            else()
                math(EXPR total "${unit_sources} + ${count}")
                if(unit_sources GREATER 0 AND total GREATER QV_MERGE_UNIT_SOURCES)
                    math(EXPR unit "${unit} + 1")
                    set(total ${count})
                endif()
                set(unit_sources ${total})
                set(group ${unit})
            endif()
            if(unity)
                set_source_files_properties(${unity} PROPERTIES UNITY_GROUP ${group})
            endif()

            get_target_property(values ${program} COMPILE_DEFINITIONS)
            if(NOT values)
                set(values)
            endif()
            foreach(definition ${values})
                if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)(=.*)?$")
                    set(key QV_MERGE_DEFINITION_${layer}_${CMAKE_MATCH_1})
                    if(DEFINED ${key} AND NOT "${${key}}" STREQUAL "${definition}")
                        message(FATAL_ERROR "${program} defines ${definition}, another test program "
                                            "of ${exe} ${${key}}")
                    endif()
                    set(${key} "${definition}")
                endif()
                list(APPEND definitions ${definition})
            endforeach()
            foreach(property COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_OPTIONS)
                get_target_property(values ${program} ${property})
                if(values)
                    set_property(TARGET ${exe} APPEND PROPERTY ${property} ${values})
                endif()
            endforeach()
            get_target_property(libraries ${program} LINK_LIBRARIES)
            target_link_libraries(${exe} PRIVATE ${libraries})
            get_target_property(dependencies ${program} MANUALLY_ADDED_DEPENDENCIES)
            if(dependencies)
                add_dependencies(${exe} ${dependencies})
            endif()

            string(JOIN "," files ${files})
            set(only --qv_tests_of=${files})
            file(GENERATE OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${program}
                 CONTENT "#!/bin/sh\n# ${program}: its tests in ${exe}.\nexec \"$<TARGET_FILE:${exe}>\" ${only} \"$@\"\n"
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
            get_target_property(shards ${program} QV_MERGE_SHARDS)
            get_target_property(labels ${program} QV_MERGE_LABELS)
            get_target_property(properties ${program} QV_MERGE_TEST_PROPERTIES)
            qv_add_test_entries(${program} "${shards}" "${labels}" "${properties}" ${exe} ${only})
        endforeach()
        list(REMOVE_DUPLICATES definitions)
        target_compile_definitions(${exe} PRIVATE ${definitions})
    endforeach()
endfunction()
