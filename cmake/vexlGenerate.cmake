# vexl_generate(LANGUAGE <language> OUTPUT_DIR <dir> SCHEMAS <file or folder>...
#               [PREFIX <prefix>] [SIZE_MAX <expression>] [LIST_MAX <expression>]
#               [SUPER_CLASS <class>] [TARGET <target>] [OUTPUT_FILES <variable>])
#
# Adds the build step that runs vexl over the schemas into OUTPUT_DIR (relative to the
# current binary folder), with -p, -s, -l and -x from PREFIX, SIZE_MAX, LIST_MAX and
# SUPER_CLASS. A folder among SCHEMAS stands for its *.vexl files, as it does for vexl.
# The step runs again at build time whenever a schema or vexl itself changes, and a
# schema that vexl refuses fails that step, with vexl's message, not the configuration.
#
# Where the files that vexl writes do not depend on the schemas (C, C++, ECMAScript), they are
# named here and nothing runs at configure time. Where they do (Go writes a folder per
# package, Java a class per struct), vexl runs once at configure time into a scratch
# folder to list them, and the schemas become configure dependencies: an edited schema
# configures the project again, so that the list follows a new class or package.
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
  string(TOLOWER "${arg_LANGUAGE}" language)
  # The files of the languages whose file names are fixed, by the lower-cased operand. A
  # target with fixed names that is not listed here, such as a newly added one, is listed
  # by the configure-time run like Go and Java until its line is added.
  set(fixed_c Vexlin.h Vexlin.c)
  set(fixed_cpp Vexlin.hpp Vexlin.cpp)
  set(fixed_c++ ${fixed_cpp})
  set(fixed_js Vexlin.js Vexlin.mjs Vexlin.d.ts Vexlin.d.mts)
  set(fixed_ecmascript ${fixed_js})
  set(fixed_javascript ${fixed_js})

  get_filename_component(outdir "${arg_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  # operands go to vexl as given, folders included; inputs are the files that they stand
  # for. A folder is globbed again before every build, so that a schema added to it or
  # taken from it configures the project again.
  set(operands "")
  set(inputs "")
  foreach(schema IN LISTS arg_SCHEMAS)
    get_filename_component(path "${schema}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(IS_DIRECTORY "${path}")
      file(GLOB found CONFIGURE_DEPENDS "${path}/*.vexl")
      list(APPEND inputs ${found})
    elseif(EXISTS "${path}")
      list(APPEND inputs "${path}")
    else()
      message(FATAL_ERROR "vexl_generate: no schema file or folder ${path}")
    endif()
    list(APPEND operands "${path}")
  endforeach()
  list(REMOVE_DUPLICATES inputs)
  # The build names the schema files, as paths from the current source folder, in its
  # line for the step, so that a refusal of vexl's comes with them.
  set(names "")
  foreach(input IN LISTS inputs)
    file(RELATIVE_PATH name "${CMAKE_CURRENT_SOURCE_DIR}" "${input}")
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
  list(JOIN names " " shown)
  string(SHA1 key "${language};${outdir};${options};${operands}")
  string(SUBSTRING "${key}" 0 16 key)
  set(scratch "${CMAKE_CURRENT_BINARY_DIR}/vexl_generate.${key}")

  set(outputs "")
  if(DEFINED fixed_${language})
    foreach(file IN LISTS fixed_${language})
      list(APPEND outputs "${outdir}/${file}")
    endforeach()
  else()
    # The dry run: the same command line into an empty folder.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inputs})
    file(REMOVE_RECURSE "${scratch}")
    file(MAKE_DIRECTORY "${scratch}")
    execute_process(COMMAND "${exe}" -b "${scratch}" ${options} "${language}" ${operands}
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      file(GLOB_RECURSE written LIST_DIRECTORIES false RELATIVE "${scratch}" "${scratch}/*")
      list(SORT written)
      if(NOT written)
        message(FATAL_ERROR "vexl_generate: vexl ${arg_LANGUAGE} ${shown} writes no file")
      endif()
      foreach(file IN LISTS written)
        list(APPEND outputs "${outdir}/${file}")
      endforeach()
    else()
      # vexl refused the schemas: the build step fails in its place, with vexl's message.
      # Its output is a file that vexl never writes, so that it runs at every build until
      # an edit of the schemas configures again.
      set(outputs "${scratch}.failed")
    endif()
    file(REMOVE_RECURSE "${scratch}")
  endif()

  add_custom_command(OUTPUT ${outputs}
    COMMAND vexl::vexl -b "${outdir}" ${options} "${arg_LANGUAGE}" ${operands}
    DEPENDS ${inputs} "${exe}"
    COMMENT "Generating ${arg_LANGUAGE} code from ${shown}"
    VERBATIM)

  if(arg_TARGET)
    target_sources(${arg_TARGET} PRIVATE ${outputs})
    if(language MATCHES "^(c|cpp|c\\+\\+)$")
      target_include_directories(${arg_TARGET} PUBLIC "$<BUILD_INTERFACE:${outdir}>")
    endif()
  endif()
  if(arg_OUTPUT_FILES)
    set(${arg_OUTPUT_FILES} "${outputs}" PARENT_SCOPE)
  endif()
endfunction()
