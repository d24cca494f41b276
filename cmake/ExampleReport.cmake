# cmake -DPIPEVAL=... -DRSVG=... -DEXAMPLE=.../examples/anomalies -P ExampleReport.cmake
# The report of the example tally and the PNG of its charts, with the pipe's
# values given as the README gives them. Status 1 is expected: the tally holds
# one invalid record, to show how one is reported.
# Run beside the list, so that the report names it as examples/anomalies.csv.
get_filename_component(dir ${EXAMPLE} DIRECTORY)
get_filename_component(top ${dir} DIRECTORY)
file(RELATIVE_PATH name ${top} ${EXAMPLE})
execute_process(
  COMMAND ${PIPEVAL} assess --maop 1000 --diameter 24 --smys 52000 --factor .72 ${name}.csv -q -o /dev/null
          --report ${name}.html --svg ${name}.svg
  WORKING_DIRECTORY ${top} RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 AND NOT status EQUAL 1)
  message(FATAL_ERROR "pipeval assess ${EXAMPLE}.csv ended with status ${status}")
endif()
execute_process(COMMAND ${RSVG} ${EXAMPLE}.svg -o ${EXAMPLE}.png RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "rsvg-convert ${EXAMPLE}.svg ended with status ${status}")
endif()
