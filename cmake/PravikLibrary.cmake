# pravik_library(<name> FOLDER <dir> SOURCES ... [DEPS ...])
# One static library per subsystem folder, exported as pravik::<name>. Headers are included from
# the project root in the build tree and from include/pravik once installed; folder-private
# *_internal.h headers are not installed.
function(pravik_library name)
    cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;DEPS" ${ARGN})
    add_library(pravik_${name} STATIC ${ARG_SOURCES})
    add_library(pravik::${name} ALIAS pravik_${name})
    set_target_properties(pravik_${name} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME pravik_${name})
    target_include_directories(pravik_${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/pravik>)
    if(ARG_DEPS)
        target_link_libraries(pravik_${name} PUBLIC ${ARG_DEPS})
    endif()
    install(TARGETS pravik_${name} EXPORT pravikTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${ARG_FOLDER}/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pravik/${ARG_FOLDER}
        FILES_MATCHING PATTERN "*.h" PATTERN "*.def" PATTERN "*_internal.h" EXCLUDE)
endfunction()
