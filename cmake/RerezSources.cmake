# rerez_check_sources_listed(<folder> <sources>...): every .cpp file in <folder> (relative to the
# current source folder) is one of <sources>. Builds list their sources by hand; this catches a
# file that was added to a folder and forgotten in its list, which would otherwise go unbuilt.
function(rerez_check_sources_listed folder)
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(file ${present})
    if(NOT file IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is in no source list of "
                          "${CMAKE_CURRENT_LIST_FILE}: add it there")
    endif()
  endforeach()
endfunction()
