# Removes what `cmake --install` put down, as its install manifest lists it, and then the
# directories of zorvane's own (named zorvane) that are left empty; shared directories
# (bin, share/applications, the icon theme) stay. The manifest names the files without
# DESTDIR: given the same DESTDIR, they are removed below it.
# Usage: cmake -D MANIFEST=... [-D DESTDIR=...] -P
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: no ${MANIFEST} (make install writes it)")
endif()
file(STRINGS "${MANIFEST}" files)
list(TRANSFORM files PREPEND "${DESTDIR}")
set(dirs "")
foreach(f IN LISTS files)
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    message(STATUS "Removing ${f}")
    file(REMOVE "${f}")
  endif()
  get_filename_component(dir "${f}" DIRECTORY)
  while(dir MATCHES "/zorvane(/|$)")
    list(APPEND dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
# Deepest first, so a parent is empty once its children are gone.
list(REMOVE_DUPLICATES dirs)
list(SORT dirs)
list(REVERSE dirs)
foreach(dir IN LISTS dirs)
  file(GLOB left "${dir}/*")
  if(IS_DIRECTORY "${dir}" AND NOT left)
    message(STATUS "Removing ${dir}")
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
