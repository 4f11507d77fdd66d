# A plain C++ library from every .cpp of one folder; the folder is its include root's child.
function(quavern_library name dir)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# One test executable per test_*.cpp file of a folder, each registered with ctest.
function(quavern_add_tests dir)
    cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/test_*.cpp)
    foreach(src ${tests})
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
        target_compile_definitions(${name} PRIVATE
            QUAVERN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUAVERN_BINARY_DIR="${PROJECT_BINARY_DIR}")
        add_test(NAME ${name} COMMAND ${name})
        # One target that builds every test and nothing else (the sanitizer run uses it).
        if(NOT TARGET quavern_tests)
            add_custom_target(quavern_tests)
        endif()
        add_dependencies(quavern_tests ${name})
        # A skipped case shows as a skip, not a pass (QUAVERN_REQUIRE_TOOLS=1 turns it into a
        # failure where a needed program is missing).
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 300
            SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] [^0-9]")
    endforeach()
endfunction()
