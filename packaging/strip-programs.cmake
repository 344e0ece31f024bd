# Run by CPack on its staging directory before the packages are made: strips the programs the way
# Debian's dh_strip does, dropping also the .comment and .note sections that a plain strip keeps
# (they only name the compiler). Each package is staged in a directory of its own component.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
if(NOT programs)
    message(FATAL_ERROR "no programs to strip under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_KIRLET_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
