# Run by cpack in the staging folder before packing: the manual page and
# the changelog gzipped (-9n: the same bytes on every build).
file(GLOB_RECURSE _files ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
list(FILTER _files INCLUDE REGEX "/share/(man/man1/[^/]+\\.1|doc/textalk/changelog)$")
foreach(file ${_files})
  execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
