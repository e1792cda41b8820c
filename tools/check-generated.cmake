# Regenerates a committed generated source and fails when it differs.
#   cmake -DCOMMAND="gp;-q;script.gp" -DCOMMITTED=file -DOUT=file -P check-generated.cmake
# COMMAND is a list: the generator and its arguments; it prints the source
# on standard output.
execute_process(COMMAND ${COMMAND} INPUT_FILE /dev/null OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generator failed (${rc}): ${COMMAND}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} differs from the generator's output ${OUT}; regenerate it")
endif()
