# Runs "vesmar --screenshots OUTPUT" and checks that it ended with 0, printed one image path
# per step of STEPS (the tour's steps, one name a line, in running order), in order, and left
# exactly those images in OUTPUT. The binary's own list must be the same, so a dropped,
# renamed or moved step fails before the long run.
file(STRINGS ${STEPS} names)
set(expected "")
foreach(name IN LISTS names)
  string(APPEND expected "${OUTPUT}/${name}.png\n")
endforeach()

execute_process(COMMAND ${VESMAR} --screenshots-list OUTPUT_VARIABLE listed RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the step list cannot be read: ${code}")
endif()
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" listedNames "${listed}")
if(NOT listedNames STREQUAL names)
  message(FATAL_ERROR "the tour's step list is not the expected one:\n${listed}")
endif()

file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${VESMAR} --screenshots ${OUTPUT} OUTPUT_VARIABLE printed ERROR_VARIABLE errors
  RESULT_VARIABLE code)
message("${printed}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the tour ended with ${code}:\n${errors}")
endif()
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "the printed images are not the expected steps:\n${expected}")
endif()
file(GLOB images ${OUTPUT}/*.png)
list(LENGTH images imageCount)
list(LENGTH names stepCount)
if(NOT imageCount EQUAL stepCount)
  message(FATAL_ERROR "${imageCount} images for ${stepCount} steps")
endif()
message("${stepCount} steps, ${imageCount} images")
