# Runs the hardware and the software build of tolvessa-sim with the same table (and its
# steps), the state every 10 steps, and fails unless the two outputs are byte for byte equal.
separate_arguments(args UNIX_COMMAND "${ARGS}")
foreach(kind HARDWARE SOFTWARE)
  execute_process(COMMAND ${${kind}} ${args} --dump-every 10 --census-every 10
                  OUTPUT_FILE ${OUT}.${kind}.txt RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${${kind}} ${ARGS} exited with ${status}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}.HARDWARE.txt ${OUT}.SOFTWARE.txt
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the outputs differ: diff ${OUT}.HARDWARE.txt ${OUT}.SOFTWARE.txt")
endif()
file(REMOVE ${OUT}.HARDWARE.txt ${OUT}.SOFTWARE.txt)
