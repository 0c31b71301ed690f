# A library lets the code that links it include its own folder's headers
# ("engine/frame_view.h") and nothing else of the tree, so that an include
# against the layers fails to build. Each folder is linked into an include
# directory of its own in the build tree.
#
# A subfolder with a CMakeLists.txt of its own (a room, such as cli/media) is
# a library of its own and stays out of its parent's headers: the parent's
# entries are then linked one by one, and found again when they change.
function(tavik_folder_headers target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/folder_headers/${folder})
  set(link ${root}/${folder})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(GLOB rooms LIST_DIRECTORIES false CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  if(rooms)
    if(IS_SYMLINK ${link})
      file(REMOVE ${link})  # the link of the whole folder, from before it had rooms
    endif()
    file(GLOB entries RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    file(MAKE_DIRECTORY ${link})
    foreach(entry IN LISTS entries)
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${entry}/CMakeLists.txt)
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${entry} ${link}/${entry} SYMBOLIC)
      endif()
    endforeach()
  else()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${link} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(type MATCHES "^(EXECUTABLE|MODULE_LIBRARY)$")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
