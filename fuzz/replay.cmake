# Every fuzz target replayed over its saved inputs as a plain test: fuzz/corpus/<target>/ (the
# seeds, and every crash input kept as a regression case, named crash-*).
file(GLOB fuzz_targets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
foreach(src ${fuzz_targets})
    get_filename_component(name ${src} NAME_WE)
    set(replay replay_${name})
    add_executable(${replay} ${src} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_include_directories(${replay} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${replay} PRIVATE quavern_app quavern_testsupport)
    target_compile_definitions(${replay} PRIVATE QUAVERN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${replay} COMMAND ${replay} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(${replay} PROPERTIES LABELS fuzz TIMEOUT 300
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    add_dependencies(quavern_tests ${replay})
endforeach()
add_dependencies(replay_fuzz_decoder mpegaudio_noph)
