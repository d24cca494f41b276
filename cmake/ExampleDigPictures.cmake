# cmake -DPIPEVAL=... -DCHROMIUM=... -DPDFTOPPM=... -DPDFINFO=... -DEXAMPLE=.../examples/tally -DWORK=... -P ExampleDigPictures.cmake
# The report and the dig sheets of the example tally, printed by Chromium,
# and for the README a picture of the printed dig list (the report's last
# page) and of the first dig sheet. Status 1 is expected: the tally holds
# invalid records, to show how the dig list gives them.
get_filename_component(dir ${EXAMPLE} DIRECTORY)
get_filename_component(top ${dir} DIRECTORY)
file(RELATIVE_PATH name ${top} ${EXAMPLE})
execute_process(
  COMMAND ${PIPEVAL} assess --length-unit mm --maop 1000 --diameter 610 --smys 52000 --factor .72 ${name}.csv -q
          -o /dev/null --report ${name}.html --dig-sheets ${name}.dig-sheets.html --geojson ${name}.geojson
  WORKING_DIRECTORY ${top} RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 AND NOT status EQUAL 1)
  message(FATAL_ERROR "pipeval assess ${EXAMPLE}.csv ended with status ${status}")
endif()
file(MAKE_DIRECTORY ${WORK})
set(sandbox "")
if("$ENV{USER}" STREQUAL "root" OR NOT DEFINED ENV{USER})
  set(sandbox --no-sandbox)
endif()
foreach(page report dig-sheets)
  set(html ${EXAMPLE}.html)
  if(page STREQUAL "dig-sheets")
    set(html ${EXAMPLE}.dig-sheets.html)
  endif()
  execute_process(
    COMMAND ${CHROMIUM} --headless ${sandbox} --disable-gpu --no-first-run --disable-background-networking
            --disable-component-update --disable-sync --user-data-dir=${WORK}/profile --no-pdf-header-footer
            --print-to-pdf=${WORK}/${page}.pdf file://${html}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
  if(NOT EXISTS ${WORK}/${page}.pdf)
    message(FATAL_ERROR "chromium did not print ${html} (status ${status})")
  endif()
endforeach()
execute_process(COMMAND ${PDFINFO} ${WORK}/report.pdf OUTPUT_VARIABLE info RESULT_VARIABLE status)
string(REGEX MATCH "Pages: +([0-9]+)" pages "${info}")
set(last ${CMAKE_MATCH_1})
if(NOT status EQUAL 0 OR NOT last)
  message(FATAL_ERROR "pdfinfo ${WORK}/report.pdf: ${status}")
endif()
execute_process(COMMAND ${PDFTOPPM} -f ${last} -l ${last} -r 80 -W 880 -H 340 -png -singlefile ${WORK}/report.pdf
                        ${EXAMPLE}.dig-list RESULT_VARIABLE status)
execute_process(COMMAND ${PDFTOPPM} -f 2 -l 2 -r 80 -png -singlefile ${WORK}/dig-sheets.pdf ${EXAMPLE}.dig-sheet
                RESULT_VARIABLE status2)
if(NOT status EQUAL 0 OR NOT status2 EQUAL 0)
  message(FATAL_ERROR "pdftoppm: ${status} ${status2}")
endif()
file(REMOVE_RECURSE ${WORK}/profile)
