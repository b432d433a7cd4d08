# Installs vexl into a fresh prefix and uses it as a user would: a separate project
# finds the package, generates code for every language, builds and runs a C and a C++
# program against it, then edits the schema and checks that the next build follows the edit.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK=... -DGENERATOR=... -DVERSION=... -P run.cmake

cmake_minimum_required(VERSION 3.25)

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " shown)
    message(FATAL_ERROR "${shown} failed (${status}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect what got want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${what}: got\n${got}\nwant\n${want}")
  endif()
endfunction()

# check_outputs: the files that vexl_generate announced are exactly those under gen/.
function(check_outputs build)
  file(STRINGS ${build}/outputs.txt announced)
  list(POP_FRONT announced version)
  expect("package version" "${version}" "vexl ${VERSION}")
  list(SORT announced)
  file(GLOB_RECURSE written LIST_DIRECTORIES false RELATIVE ${build} ${build}/gen/*)
  list(SORT written)
  expect("generated files" "${written}" "${announced}")
  set(announced "${announced}" PARENT_SCOPE)
endfunction()

function(expect_listed list)
  foreach(file IN LISTS ARGN)
    if(NOT file IN_LIST list)
      message(FATAL_ERROR "${file} is not among the generated files:\n${list}")
    endif()
  endforeach()
endfunction()

# expect_refused: with a schema/point.vexl that vexl refuses, the build fails, naming the
# schema file and giving vexl's message, with nothing of CMake's.
function(expect_refused build)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  file(WRITE ${src}/schema/point.vexl "package demo

type point struct {
	x int32
	y school.address
}
")
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(APPEND out "${err}")
  if(status EQUAL 0 OR NOT out MATCHES "schema/point.vexl" OR
     NOT out MATCHES "unknown datatype \"school.address\" for field demo.point.y" OR
     out MATCHES "CMake Error")
    message(FATAL_ERROR "a refused schema did not fail the build as vexl's error:\n${out}")
  endif()
endfunction()

set(prefix ${WORK}/prefix)
set(src ${WORK}/src)
set(build ${WORK}/build)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file bin/vexl bin/vexlin share/man/man1/vexl.1 share/man/man1/vexlin.1
    share/doc/vexl/LICENSE share/doc/vexl/README.md share/doc/vexl/format.md
    share/doc/vexl/schema.md)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB package ${prefix}/lib*/cmake/vexl/vexlConfig.cmake ${prefix}/lib/*/cmake/vexl/vexlConfig.cmake)
if(NOT package)
  message(FATAL_ERROR "not installed: vexlConfig.cmake")
endif()
get_filename_component(package_dir ${package} DIRECTORY)
foreach(file vexlConfigVersion.cmake vexlGenerate.cmake)
  if(NOT EXISTS ${package_dir}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Each manual page shows the version and names the other tool's page.
foreach(pair vexl:vexlin vexlin:vexl)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 page)
  list(GET pair 1 other)
  file(READ ${prefix}/share/man/man1/${page}.1 text)
  if(NOT text MATCHES "(^|\n)\\.TH [A-Z]+ 1 [0-9-]+ \"vexl ${VERSION}\"")
    message(FATAL_ERROR "${page}.1 does not show version ${VERSION}")
  endif()
  if(NOT text MATCHES "\n\\.SH SEE ALSO\n[^S]*\\.BR ${other} \\(1\\)")
    message(FATAL_ERROR "${page}.1 does not name ${other}(1) under SEE ALSO")
  endif()
endforeach()
file(READ ${prefix}/share/doc/vexl/README.md index)
if(NOT index MATCHES "^# vexl documentation\n")
  message(FATAL_ERROR "share/doc/vexl/README.md is not the documentation's index")
endif()
file(READ ${prefix}/share/doc/vexl/LICENSE licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) 2026 The vexl authors\n")
  message(FATAL_ERROR "LICENSE is not the MIT licence of the vexl authors")
endif()

file(COPY ${SOURCE_DIR}/tests/install/consumer/ DESTINATION ${src})
file(READ ${src}/schema/point.vexl original)
set(configure ${CMAKE_COMMAND} -S ${src} -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_BUILD_TYPE=Release -B)

# A version that this vexl does not satisfy is refused.
execute_process(COMMAND ${configure} ${build} -DVEXL_WANTED=99.0 RESULT_VARIABLE status
  OUTPUT_QUIET ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT err MATCHES "vexl")
  message(FATAL_ERROR "find_package(vexl 99.0) did not fail over the version:\n${err}")
endif()
file(REMOVE_RECURSE ${build})

string(REGEX MATCH "^[0-9]+\\.[0-9]+" wanted ${VERSION})
step(${configure} ${build} -DVEXL_WANTED=${wanted})
step(${CMAKE_COMMAND} --build ${build})
step(${build}/point)
expect("record of (3, -4)" "${out}" "00 03 81 04 7F\n")
step(${build}/point_cpp)
check_outputs(${build})
expect_listed("${announced}" gen/c/Vexlin.h gen/c/Vexlin.c gen/cpp/Vexlin.hpp gen/cpp/Vexlin.cpp gen/js/Vexlin.js
  gen/go/example.com/m/demo/Vexlin.go
  gen/java/org/example/demo/Point.java gen/java/org/example/demo/package-info.java)

if(GENERATOR STREQUAL "Ninja")
  step(${CMAKE_COMMAND} --build ${build})
  if(NOT out MATCHES "no work to do")
    message(FATAL_ERROR "a second build without changes did work:\n${out}")
  endif()
endif()

# The edit moves x and y to indices 1 and 2 and adds a struct, which Java writes as a
# class of its own. Time stamps must differ from the first build's.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
file(WRITE ${src}/schema/point.vexl "// Package demo is the installed package's test schema.
package demo

type point struct {
	z int32
	x int32
	y int32
}

type size struct {
	w uint32
}
")
step(${CMAKE_COMMAND} --build ${build})
step(${build}/point)
expect("record of (3, -4) after the edit" "${out}" "01 03 82 04 7F\n")
check_outputs(${build})
expect_listed("${announced}" gen/java/org/example/demo/Size.java)

# A refused schema fails the build in Java and Go too, whose file lists come from
# configuring; the schema is read again when it is mended.
file(READ ${src}/schema/point.vexl mended)
expect_refused(${build})
file(WRITE ${src}/schema/point.vexl "${mended}")
step(${CMAKE_COMMAND} --build ${build})
check_outputs(${build})

# C and ECMAScript alone: their file names do not depend on the schemas, so vexl does not
# run at configure time, and an edited schema is generated again by the build without
# configuring again.
set(fixed ${WORK}/fixed)
step(${configure} ${fixed} -DVEXL_WANTED=${wanted} "-DVEXL_LANGUAGES=c;js")
step(${CMAKE_COMMAND} --build ${fixed})
step(${fixed}/point)
expect("record of (3, -4), C and ECMAScript alone" "${out}" "01 03 82 04 7F\n")
check_outputs(${fixed})

execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
file(WRITE ${src}/schema/point.vexl "${original}")
step(${CMAKE_COMMAND} --build ${fixed})
if(NOT out MATCHES "Generating C code from schema/point.vexl")
  message(FATAL_ERROR "the build did not generate the edited schema again:\n${out}")
endif()
if(out MATCHES "Re-running CMake|Configuring done")
  message(FATAL_ERROR "an edited schema configured the C project again:\n${out}")
endif()
step(${fixed}/point)
expect("record of (3, -4) after the edit, C alone" "${out}" "00 03 81 04 7F\n")

# A schema that vexl refuses fails the build.
expect_refused(${fixed})

# A schema added to the folder is generated with the others.
file(WRITE ${src}/schema/point.vexl "${original}")
file(WRITE ${src}/schema/size.vexl "package demo

type size struct {
	w uint32
}
")
step(${CMAKE_COMMAND} --build ${fixed})
file(READ ${fixed}/gen/c/Vexlin.h header)
if(NOT header MATCHES "demo_size_marshal_len")
  message(FATAL_ERROR "the schema added to the folder was not generated")
endif()
check_outputs(${fixed})
