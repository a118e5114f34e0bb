# Builds the two probes of include_check in the build folder BUILD: the one that includes a header
# of a library it links must compile, the one that includes a header of a library it does not
# link must fail, and fail because that header is not found.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target include_check_declared
    RESULT_VARIABLE declared_result OUTPUT_VARIABLE declared_output ERROR_VARIABLE declared_output)
if(NOT declared_result EQUAL 0)
    message(FATAL_ERROR "a header of a linked library did not compile:\n${declared_output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target include_check_undeclared
    RESULT_VARIABLE undeclared_result OUTPUT_VARIABLE undeclared_output
    ERROR_VARIABLE undeclared_output)
if(undeclared_result EQUAL 0)
    message(FATAL_ERROR "a header of a library the target does not link was found")
endif()
if(NOT undeclared_output MATCHES "poll/poll_state\\.h[^\n]*(No such file|not found)")
    message(FATAL_ERROR "the undeclared include failed for another reason:\n${undeclared_output}")
endif()
message(STATUS "an undeclared include fails the build; a declared one compiles")
