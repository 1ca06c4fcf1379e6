# The target program_folder builds everything that lands in the program
# folder: every target of the project whose program or library is written
# there, found by its output directory so that a new program cannot be left
# out, and the chime of data/. ./scripts/run builds it.
function(quorvel_targets_in_folder directory result)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(target IN LISTS targets)
    get_target_property(runtime ${target} RUNTIME_OUTPUT_DIRECTORY)
    get_target_property(library ${target} LIBRARY_OUTPUT_DIRECTORY)
    if(runtime STREQUAL QUORVEL_PROGRAM_DIR OR library STREQUAL QUORVEL_PROGRAM_DIR)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    quorvel_targets_in_folder(${subdirectory} more)
    list(APPEND found ${more})
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

function(quorvel_program_folder_target)
  quorvel_targets_in_folder(${PROJECT_SOURCE_DIR} programs)
  add_custom_target(program_folder)
  add_dependencies(program_folder ${programs} chime)
  message(STATUS "The program folder: ${programs}")
endfunction()
