# vexl_generate(LANGUAGE <language> OUTPUT_DIR <dir> SCHEMAS <file>...
#               [PREFIX <prefix>] [SIZE_MAX <expression>] [LIST_MAX <expression>]
#               [SUPER_CLASS <class>] [TARGET <target>] [OUTPUT_FILES <variable>])
#
# Adds the build step that runs vexl over the schemas into OUTPUT_DIR (relative to the
# current binary folder), with -p, -s, -l and -x from PREFIX, SIZE_MAX, LIST_MAX and
# SUPER_CLASS. The step runs again whenever a schema or vexl itself changes.
#
# The names of the files that vexl writes depend on the schemas for Go (one folder per
# package) and Java (one class per struct). So vexl_generate runs vexl once at configure
# time into a scratch folder and lists what it wrote there; the schemas are configure
# dependencies, so an edited schema configures again and the list follows it. The schemas
# must therefore exist when the project is configured.
#
# OUTPUT_FILES names a variable that receives the absolute paths of the generated files.
# TARGET adds them to the sources of that target (a custom target too); for C and C++ it
# also puts OUTPUT_DIR on the target's include path, so that its code can include
# "Vexlin.h" or "Vexlin.hpp".
function(vexl_generate)
  cmake_parse_arguments(PARSE_ARGV 0 arg ""
    "LANGUAGE;OUTPUT_DIR;PREFIX;SIZE_MAX;LIST_MAX;SUPER_CLASS;TARGET;OUTPUT_FILES" "SCHEMAS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vexl_generate: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required LANGUAGE OUTPUT_DIR SCHEMAS)
    if(NOT arg_${required})
      message(FATAL_ERROR "vexl_generate: ${required} is required")
    endif()
  endforeach()
  if(NOT TARGET vexl::vexl)
    message(FATAL_ERROR "vexl_generate: no vexl::vexl; call find_package(vexl) first")
  endif()
  get_target_property(exe vexl::vexl IMPORTED_LOCATION)
  if(NOT exe)
    message(FATAL_ERROR "vexl_generate: vexl::vexl has no IMPORTED_LOCATION")
  endif()

  get_filename_component(outdir "${arg_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(schemas "")
  set(names "")
  foreach(schema IN LISTS arg_SCHEMAS)
    get_filename_component(path "${schema}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
      message(FATAL_ERROR "vexl_generate: no schema file ${path}")
    endif()
    get_filename_component(name "${path}" NAME)
    list(APPEND schemas "${path}")
    list(APPEND names "${name}")
  endforeach()
  set(options "")
  foreach(pair PREFIX:-p SIZE_MAX:-s LIST_MAX:-l SUPER_CLASS:-x)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 keyword)
    list(GET pair 1 flag)
    if(DEFINED arg_${keyword})
      list(APPEND options ${flag} "${arg_${keyword}}")
    endif()
  endforeach()

  # The dry run: the same command line into an empty folder.
  string(SHA1 key "${arg_LANGUAGE};${outdir};${options};${schemas}")
  string(SUBSTRING "${key}" 0 16 key)
  set(scratch "${CMAKE_CURRENT_BINARY_DIR}/vexl_generate.${key}")
  file(REMOVE_RECURSE "${scratch}")
  file(MAKE_DIRECTORY "${scratch}")
  execute_process(COMMAND "${exe}" -b "${scratch}" ${options} "${arg_LANGUAGE}" ${schemas}
    RESULT_VARIABLE status ERROR_VARIABLE complaint OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "vexl_generate: vexl ${arg_LANGUAGE} ${names} failed:\n${complaint}")
  endif()
  file(GLOB_RECURSE written LIST_DIRECTORIES false RELATIVE "${scratch}" "${scratch}/*")
  file(REMOVE_RECURSE "${scratch}")
  list(SORT written)
  if(NOT written)
    message(FATAL_ERROR "vexl_generate: vexl ${arg_LANGUAGE} ${names} writes no file")
  endif()
  set(outputs "")
  foreach(file IN LISTS written)
    list(APPEND outputs "${outdir}/${file}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${schemas})

  list(JOIN names " " shown)
  add_custom_command(OUTPUT ${outputs}
    COMMAND vexl::vexl -b "${outdir}" ${options} "${arg_LANGUAGE}" ${schemas}
    DEPENDS ${schemas} "${exe}"
    COMMENT "Generating ${arg_LANGUAGE} code from ${shown}"
    VERBATIM)

  if(arg_TARGET)
    target_sources(${arg_TARGET} PRIVATE ${outputs})
    string(TOLOWER "${arg_LANGUAGE}" language)
    if(language MATCHES "^(c|cpp|c\\+\\+)$")
      target_include_directories(${arg_TARGET} PUBLIC "$<BUILD_INTERFACE:${outdir}>")
    endif()
  endif()
  if(arg_OUTPUT_FILES)
    set(${arg_OUTPUT_FILES} "${outputs}" PARENT_SCOPE)
  endif()
endfunction()
