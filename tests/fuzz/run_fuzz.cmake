# A short, fixed fuzzing session of the snapshot reader, from seeds saved by the tool:
#   cmake -DFUZZER=... -DTOOL=tolvessa-sim -DWORK=dir -DRUNS=N -P run_fuzz.cmake
# The corpus starts afresh every time, so every session does the same work.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
set(seed 0)
foreach(seed_run "--counts;3,2,2,2;--steps;300" "--counts;8,2,1,2;--steps;800" "--counts;0,0,0,0;--steps;0")
  math(EXPR seed "${seed} + 1")
  execute_process(COMMAND ${TOOL} ${seed_run} --save ${WORK}/corpus/seed${seed}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot save a seed with ${TOOL} ${seed_run}")
  endif()
endforeach()
execute_process(COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -max_len=4096 ${WORK}/corpus
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a fault (${status}):\n${log}")
endif()
