# SPDX-License-Identifier: Apache-2.0
cmake_minimum_required(VERSION 3.21)
# Writes the Go file that links into the loading programs every package of Soong's source that
# soong_build links as a plugin: each library package built on android/soong/android, whose own
# init() registers its module types, mutators and singletons, as it does in soong_build.
#   cmake -DGO=go -DGOPATH=DIR -DGOCACHE=DIR -DOUTPUT=FILE -P stock_registrations.cmake
set(template [[{{if ne .Name "main"}}{{range .Imports}}{{if eq . "android/soong/android"}}{{$.ImportPath}}{{end}}{{end}}{{end}}]])
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env GO111MODULE=off GOFLAGS= CGO_ENABLED=0 GOPATH=${GOPATH}
        GOCACHE=${GOCACHE} ${GO} list -f ${template} android/soong/...
    OUTPUT_VARIABLE listed
    COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" packages "${listed}")
if(NOT "android/soong/cc" IN_LIST packages)
    message(FATAL_ERROR "Soong's source in ${GOPATH} lists no plugin package of soong_build")
endif()
list(SORT packages)
set(imports "")
foreach(package IN LISTS packages)
    string(APPEND imports "\t_ \"${package}\"\n")
endforeach()
file(WRITE ${OUTPUT}.new "// Written by stock_registrations.cmake from Soong's source.\n"
    "package main\n\nimport (\n${imports})\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
