# rerez_set_warnings(<target>): the project's warning set, errors with REREZ_WERROR
function(rerez_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(REREZ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
