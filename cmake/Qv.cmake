# Adds each listed folder that has a CMakeLists.txt, in the order given.
macro(qv_subdirs)
    foreach(dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endmacro()

# qv_add_tests(<name> [PLAIN_MAIN] SOURCES a.cpp b.cpp LIBS lib1 lib2 [PROPERTIES key value ...])
# One GoogleTest executable per target, registered with CTest test by test. The program's test
# main (qv_testmain) sends crash reports to a temporary folder; PLAIN_MAIN is for the platform
# stand-ins, which stand below the program.
function(qv_add_tests name)
    if(NOT QV_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "PLAIN_MAIN" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    if(T_PLAIN_MAIN)
        set(main GTest::gtest_main)
    else()
        set(main qv_testmain)
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${main})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 120 ENVIRONMENT QV_HEADLESS=1 ${T_PROPERTIES})
endfunction()
