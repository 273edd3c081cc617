# morvalen_sources(target file...) adds the listed sources of the calling folder. A listed file that
# is missing stops the configure step, so that a renamed or lost source cannot drop out unseen.
# The sources of a target this build leaves out (the forms, without the window) are only checked.
function(morvalen_sources target)
  foreach(file ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is listed but missing")
    endif()
    if(TARGET ${target})
      target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
  endforeach()
endfunction()
