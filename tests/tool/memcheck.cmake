# Runs tolvessa-sim (TOOL) with ARGS under valgrind's memcheck (VALGRIND) and fails on any error
# it reports. The run is of a copy without debugging information (OBJCOPY, into COPY):
# valgrind 3.19 cannot read what clang 14 writes.
execute_process(COMMAND ${OBJCOPY} --strip-debug ${TOOL} ${COPY} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} --strip-debug ${TOOL} exited with ${status}")
endif()
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${VALGRIND} --quiet --error-exitcode=1 ${COPY} ${args}
                OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
file(REMOVE ${COPY})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "memcheck: ${COPY} ${ARGS} exited with ${status}\n${errors}")
endif()
